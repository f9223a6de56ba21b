#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test, the short pass of every fuzz target (fuzz/) among them. Warnings fail the build.
# GCC's warnings fail it too: scripts/gcc-syntax.py parses every source GCC can compile (src,
# tests, bench, fuzz, tools) with the project's warning set from a g++ folder that is configured,
# never built (build-gcc). It runs beside the clang build and the tests at the lowest priority, so
# it takes only the processor time they leave idle (the content build's single-threaded steps,
# the program tests waiting for the game), and reports after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# stage <name> <command>...: runs the command and says its wall and processor time (its own and
# its children's, so that the figure of one stage holds nothing of the GCC check beside it).
stage() {
  python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
rc = subprocess.run(sys.argv[2:]).returncode
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"test.sh: {sys.argv[1]}: {time.monotonic() - start:.0f} s, {used.ru_utime + used.ru_stime:.0f} s of processor time",
      file=sys.stderr)
sys.exit(rc)' "$@"
}
jobs=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -gz -O1" -DSKARVEL_SANITIZE=ON -DSKARVEL_BENCH=OFF -DSKARVEL_WERROR=ON
cmake -S . -B build-gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_BENCH=ON
nice -n 19 scripts/gcc-syntax.py build-gcc --also build-asan --jobs "$jobs" >build-gcc/check.log 2>&1 &
gcc_check=$!
# Said after the tests; a failed build ends the command, and the check with it.
gcc_report() {
  local status=0
  wait "$gcc_check" || status=$?
  cat build-gcc/check.log
  return "$status"
}
trap 'kill "$gcc_check" 2>/dev/null || true' EXIT
stage "clang build" cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
tests=0
(cd build-asan && stage ctest ctest --output-on-failure -j "$jobs" --timeout 600) || tests=$?
gcc=0
gcc_report || gcc=$?
[ "$tests" -eq 0 ] && [ "$gcc" -eq 0 ]
