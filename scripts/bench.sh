#!/usr/bin/env bash
# bench.sh [--smoke] [--instructions] [--windows] [--doc] [benchmark flags]: builds the
# optimised libraries, their floors and the benchmarks, runs every case's SDK call beside
# its two floors, and prints the tables of times, spreads, ratios and goals. A side's
# times are the fastest, median and slowest of 5 repetitions, run interleaved at random
# with those of every other side of every case.
#   --instructions  also counts each side's instructions per call under callgrind (the
#                   device double's copy not counted, zero-fill counted as bytes apart),
#                   and adds them, each case's goal and verdict to the tables
#   --windows       also builds the Windows DLLs, floors and harness (bench-windows
#                   preset), times the same cases under Wine, and adds the ratios
#   --doc           all of the above, 15 repetitions, and the tables of this one run
#                   written into docs/benchmarks.md (between its "bench:" markers)
#   --smoke         runs each side once, briefly, natively and the Windows harness under
#                   Wine, only to show that every side runs and leaves the bytes it must
#                   (CI); fails when one does not
# Further flags go to Google Benchmark, e.g. --benchmark_filter=GetMovieFileInfo. Then
# camsdk_bench_ptpip runs the PTP/IP transport on loopback beside plain sockets,
# camsdk_bench_ptp the downloads and dataset decoders, camsdk_bench_usb the USB framing.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
smoke=0 instructions=0 windows=0 doc=0 repetitions=5
while (($#)); do
  case $1 in
    --smoke) smoke=1 windows=1 ;;
    --instructions) instructions=1 ;;
    --windows) windows=1 ;;
    --doc) doc=1 instructions=1 windows=1 repetitions=15 ;;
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
# What is measured: the commit, and whether the tree differs from it (the doc aside).
measured="commit $(git rev-parse --short HEAD)"
git diff --quiet HEAD -- . ':!docs/benchmarks.md' || measured+=" with uncommitted changes"

if ((windows)); then
  prefix=$PWD/build/bench-windows/wineprefix
  trap 'cmake/wine-run.sh "$prefix" --stop' EXIT
  harness=(--save="$out/windows.tsv" --repetitions="$repetitions")  # relative: Wine starts it here
  ((smoke)) && harness+=(--smoke)
  echo "== Windows, under Wine"
  cmake/wine-run.sh "$prefix" build/bench-windows/bin/camsdk_bench_harness.exe "${harness[@]}"
  extra+=(--windows-from="$out/windows.tsv")
fi

# counted <program> <function> <side> <calls>: instructions per call of the function.
counted() {
  valgrind --tool=callgrind --callgrind-out-file="$out/$(basename "$1")-$3.out" \
    --collect-atstart=no "--toggle-collect=*$2*" "$1" --instructions-of "$3" "$4" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk -v n="$4" '{ printf "%.0f", $1 / n }'
}
usb=build/bench/bin/camsdk_bench_usb
ptp_counts=() usb_counts=()
if ((instructions)); then
  echo "== instructions, under callgrind"
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
    build/bench/bin/camsdk_bench --instructions="$out/callgrind.out" \
    --save="$out/instructions.tsv" 2>"$out/callgrind.log" || { cat "$out/callgrind.log"; exit 1; }
  extra+=(--instructions-from="$out/instructions.tsv")
  ptp_counts=(--counted="$(counted build/bench/bin/camsdk_bench_ptp MeasuredDeviceInfoNaive naive 20),$(
    counted build/bench/bin/camsdk_bench_ptp MeasuredDeviceInfoSdk sdk 20)")
  [[ -x $usb ]] && usb_counts=(--counted="$(counted "$usb" MeasuredFloorRead floor 20),$(
    counted "$usb" MeasuredTransportRead transport 20)")
fi

run=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
     --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true)
((smoke)) && run=(--benchmark_min_time=0.001)
loopback=("${run[@]}")
((doc)) && loopback=(--benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
                     --benchmark_min_time=0.3 --benchmark_report_aggregates_only=true)
echo "== native"
build/bench/bin/camsdk_bench --table --benchmark_color=false --save="$out/native.tsv" \
  "${run[@]}" "${extra[@]}" "$@" | tee "$out/native.log"
echo "== PTP/IP on loopback (beside plain sockets)"
build/bench/bin/camsdk_bench_ptpip --table --benchmark_color=false "${loopback[@]}" |
  tee "$out/ptpip.log"
echo "== downloads through the standard operations over PTP/IP, beside plain TCP; the decoders"
build/bench/bin/camsdk_bench_ptp --benchmark_color=false "${ptp_counts[@]}" "${run[@]}" |
  tee "$out/ptp.log"
if [[ -x $usb ]]; then
  echo "== USB: a 1 MiB read through the transport's framing, beside the container copies alone"
  "$usb" --benchmark_color=false "${usb_counts[@]}" "${run[@]}" | tee "$out/usb.log"
fi

if ((doc)); then
  # Each table of the run, by the first word of its header, into its block of the doc.
  table() { awk -v head="$2" '$0 ~ "^\\| " head " \\|" { on = 1 } on && !/^\|/ { exit } on' "$1"; }
  {
    echo "One run of \`scripts/bench.sh --doc\`, ended $(date -u +'%Y-%m-%d %H:%M UTC'), $measured:" \
      "$(uname -m), $(nproc) cores shared with other work (load average at the end" \
      "$(cut -d' ' -f1-3 /proc/loadavg)); $(g++ --version | head -1), Google Benchmark" \
      "$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null), $(valgrind --version)," \
      "$(/usr/lib/wine/wine64 --version 2>/dev/null || echo 'no Wine')."
  } >"$out/machine.md"
  table "$out/native.log" operation >"$out/cases.md"
  table "$out/ptpip.log" case >"$out/ptpip-cases.md"
  table "$out/ptpip.log" pair >"$out/ptpip-pairs.md"
  table "$out/ptp.log" chunk >"$out/downloads.md"
  table "$out/ptp.log" decoder >"$out/decoders.md"
  [[ -x $usb ]] && table "$out/usb.log" case >"$out/usb.md"
  # Replaces what lies between "<!-- bench:NAME -->" and "<!-- /bench -->" by NAME.md.
  awk -v dir="$out" '
    /^<!-- \/bench -->$/ { skipping = 0 }
    skipping { next }
    { print }
    match($0, /^<!-- bench:[a-z-]+ -->$/) {
      name = substr($0, 12, length($0) - 15)
      while ((getline line < (dir "/" name ".md")) > 0) print line
      close(dir "/" name ".md")
      skipping = 1
    }' docs/benchmarks.md >"$out/benchmarks.md"
  mv "$out/benchmarks.md" docs/benchmarks.md
  echo "== docs/benchmarks.md: the tables of this run written in"
fi
