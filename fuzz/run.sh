#!/usr/bin/env bash
# One short fuzzing pass of a target, as the tests run it:
#   run.sh BINARY WORKDIR RUNS [--seeds DIR]... [--kept DIR]
# Every seed and kept input is run first, then RUNS new inputs made from them (fixed random seed,
# so a pass is repeatable). A seed folder that is missing or empty is an error: the content set
# was not made. New inputs the fuzzer finds go to WORKDIR/new, never into the folders given.
set -euo pipefail
bin=$1 work=$2 runs=$3
shift 3
dirs=()
while [ $# -gt 0 ]; do
  case $1 in
    --seeds)
      if [ -z "$(ls -A "$2" 2>/dev/null)" ]; then
        echo "run.sh: no seeds in $2 (make the content set first)" >&2
        exit 1
      fi
      dirs+=("$2") ;;
    --kept)
      [ -d "$2" ] && dirs+=("$2") ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
rm -rf "$work"
mkdir -p "$work/new"
cd "$work"
# 256 MB is the most any input may ask for; 10 s the most it may take.
exec "$bin" -seed=1 -runs="$runs" -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$work/" -print_final_stats=1 new "${dirs[@]}"
