#!/usr/bin/env bash
# Builds the game and its content set, then starts the game on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# clang, as the tests: the game runs the code they checked, and clang schedules the wide pixel
# loops better than gcc (the front-end frame about 8% faster; bench/README.md).
cmake -S . -B build -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF
# The game and its content set only: the launcher, the disc folder and the tools a player never runs stay unbuilt.
cmake --build build --target _kvr content
cd build/content
exec ../_kvr "$@"
