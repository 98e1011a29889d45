#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each for a bounded
# time on its seed corpus: FUZZ_SECONDS each (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzz targets skipped" >&2
  exit 0
fi
# The fuzz targets and the seed maker only: not the programs, which the tree would build too.
targets=(fuzz_make_seeds)
for source in fuzz/*_fuzz.cpp; do targets+=("fuzz_$(basename "$source" _fuzz.cpp)"); done
scripts/build_tree.sh build-fuzz "${targets[@]}"
build-fuzz/fuzz/fuzz_make_seeds build-fuzz/seeds  # the simulator's good exchanges
ran=0
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" _fuzz.cpp)
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  if [ -d "build-fuzz/seeds/$target" ]; then cp -n "build-fuzz/seeds/$target"/* "$corpus"/; fi
  echo "== fuzz_$target for ${seconds}s" >&2
  status=0
  build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ "$corpus" > build-fuzz/fuzz_$target.log 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==.*ERROR|SUMMARY)" \
    build-fuzz/fuzz_$target.log >&2 || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target found a problem: see build-fuzz/fuzz_$target.log and build-fuzz/crash-*" >&2
    exit 1
  fi
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz targets found in fuzz/" >&2
  exit 1
fi
