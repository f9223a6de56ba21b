#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test, the short pass of every fuzz target (fuzz/) among them. Warnings fail the build. GCC's own
# checks are not run here (a -fsyntax-only pass over every source took 23 minutes on 3 cores):
# configure a g++ folder with CMAKE_EXPORT_COMPILE_COMMANDS=ON and run scripts/gcc-syntax.py on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DSKARVEL_SANITIZE=ON -DSKARVEL_BENCH=OFF -DSKARVEL_WERROR=ON
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd build-asan
ctest --output-on-failure -j "$jobs" --timeout 600
