#!/usr/bin/env bash
# bench.sh [benchmark flags]: builds the optimised libraries and the benchmarks, runs
# every case beside its baseline, and prints the table of ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh native bench
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec build/bench/bin/camsdk_bench --table --benchmark_color=false "$@"
