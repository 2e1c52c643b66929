#!/usr/bin/env bash
# bench.sh [--smoke] [--instructions] [--windows] [benchmark flags]: builds the optimised
# libraries, their floors and the benchmarks, runs every case's SDK call beside its two
# floors, and prints the table of times and ratios. A side's time is the fastest of 5
# repetitions, run interleaved at random with those of every other side of every case.
#   --instructions  also counts each side's instructions per call under callgrind, and
#                   adds them to the table (stable where times are not)
#   --windows       also builds the Windows DLLs, floors and harness (bench-windows
#                   preset), times the same cases under Wine, and adds the ratios
#   --smoke         runs each side once, briefly, natively and the Windows harness under
#                   Wine, only to show that every side runs and leaves the bytes it must
#                   (CI); fails when one does not
# Further flags go to Google Benchmark, e.g. --benchmark_filter=GetMovieFileInfo. Then
# camsdk_bench_ptpip runs the PTP/IP transport on loopback beside plain sockets.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
smoke=0 instructions=0 windows=0
while (($#)); do
  case $1 in
    --smoke) smoke=1 windows=1 ;;
    --instructions) instructions=1 ;;
    --windows) windows=1 ;;
    *) break ;;
  esac
  shift
done

builds=(native bench usb)
((windows)) && builds+=(windows)
scripts/bootstrap.sh "${builds[@]}"

build() {  # build <preset>
  cmake --preset "$1" >/dev/null
  local log=build/$1-build.log
  cmake --build --preset "$1" >"$log" 2>&1 || { cat "$log"; exit 1; }
}
build bench
((windows)) && build bench-windows

out=build/bench/results
mkdir -p "$out"
rm -f "$out"/*
extra=()

if ((windows)); then
  prefix=$PWD/build/bench-windows/wineprefix
  trap 'cmake/wine-run.sh "$prefix" --stop' EXIT
  harness=(--save="$out/windows.tsv")  # relative: Wine starts it in this directory
  ((smoke)) && harness+=(--smoke)
  echo "== Windows, under Wine"
  cmake/wine-run.sh "$prefix" build/bench-windows/bin/camsdk_bench_harness.exe "${harness[@]}"
  extra+=(--windows-from="$out/windows.tsv")
fi

if ((instructions)); then
  echo "== instructions, under callgrind"
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
    build/bench/bin/camsdk_bench --instructions="$out/callgrind.out" \
    --save="$out/instructions.tsv" 2>"$out/callgrind.log" || { cat "$out/callgrind.log"; exit 1; }
  extra+=(--instructions-from="$out/instructions.tsv")
fi

run=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
     --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true)
((smoke)) && run=(--benchmark_min_time=0.001)
echo "== native"
build/bench/bin/camsdk_bench --table --benchmark_color=false --save="$out/native.tsv" \
  "${run[@]}" "${extra[@]}" "$@"
echo "== PTP/IP on loopback (beside plain sockets)"
build/bench/bin/camsdk_bench_ptpip --table --benchmark_color=false "${run[@]}"
echo "== downloads through the standard operations over PTP/IP, beside plain TCP"
build/bench/bin/camsdk_bench_ptp --benchmark_color=false "${run[@]}"
if [[ -x build/bench/bin/camsdk_bench_usb ]]; then
  echo "== USB: a 1 MiB read through the transport's framing, beside the container copies alone"
  build/bench/bin/camsdk_bench_usb --benchmark_color=false "${run[@]}"
  if ((instructions)); then
    declare -A counted
    for side in floor transport; do
      function=MeasuredFloorRead
      [[ $side == transport ]] && function=MeasuredTransportRead
      counted[$side]=$(valgrind --tool=callgrind --callgrind-out-file="$out/usb-$side.out" \
        --collect-atstart=no "--toggle-collect=*$function*" \
        build/bench/bin/camsdk_bench_usb --instructions-of "$side" 20 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    done
    awk -v f="${counted[floor]}" -v t="${counted[transport]}" 'BEGIN {
      printf "instructions per 1 MiB read: container copies only %d, transport %d, ratio %.4f\n",
             f / 20, t / 20, t / f }'
  fi
fi
