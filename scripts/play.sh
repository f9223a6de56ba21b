#!/usr/bin/env bash
# Builds the game and its content set, then starts the game on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARVEL_TESTS=OFF
cmake --build build
cd build/content
exec ../_kvr "$@"
