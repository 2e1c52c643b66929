#!/usr/bin/env bash
# bench.sh [--smoke] [benchmark flags]: builds the optimised libraries and the benchmarks,
# runs every case beside its baseline, and prints the table of ratios. A case's time is
# the fastest of 5 repetitions, run interleaved at random with those of every other case.
# --smoke runs each case once, briefly, only to show that all of them still run (CI); it
# fails when one of them does not. Further flags go to Google Benchmark, e.g.
# --benchmark_filter=GetMovieFileInfo.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
scripts/bootstrap.sh native bench
cmake --preset bench >/dev/null
log=build/bench-build.log
cmake --build --preset bench >"$log" || { cat "$log"; exit 1; }

run=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
     --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true)
if [[ ${1:-} == --smoke ]]; then
  shift
  run=(--benchmark_min_time=0.001)
fi
exec build/bench/bin/camsdk_bench --table --benchmark_color=false "${run[@]}" "$@"
