#!/usr/bin/env bash
# robustness.sh: the suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# the native suite and the fuzz corpus's replay under valgrind memcheck, the thread test
# under ThreadSanitizer, the committed fuzz corpus replayed natively and under Wine with
# identical records, every fuzz target for a bounded time (FUZZ_SECONDS, default 60; all
# side by side), and docs/robustness.md's coverage table checked against what the
# committed corpora reach.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
scripts/bootstrap.sh native windows sanitizers usb

step() { printf '\n== %s\n' "$*"; }

step "AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize

step "valgrind memcheck: the native suite"
cmake --preset native >/dev/null
cmake --build --preset native
memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=all
          --errors-for-leak-kinds=all --track-origins=yes)
for program in camsdk_core_tests camsdk_tests camsdk_ptpip_tests camsdk_session_tests camsdk_discovery_tests \
               camsdk_usb_framing_tests camsdk_ptp_tests camsdk_demo camsdk_replay; do
  echo "-- $program"
  arguments=()  # the replay: every input of the committed fuzz corpus
  [ "$program" = camsdk_replay ] && arguments=(build/native/memcheck-replay.txt fuzz/corpus)
  # The standard operations, but for their hundreds of megabytes downloaded over PTP/IP.
  [ "$program" = camsdk_ptp_tests ] && arguments=(--gtest_filter=-PtpOverPtpIp.EveryObject*)
  "${memcheck[@]}" "build/native/bin/$program" "${arguments[@]}" >"build/native/memcheck-$program.log" 2>&1 ||
    { cat "build/native/memcheck-$program.log"; echo "memcheck: $program failed"; exit 1; }
  tail -n 1 "build/native/memcheck-$program.log"
done
# The demo tethering in-process: the tether tracker, the thread that reads the camera's
# events, the downloads and the platform's SHA-256.
echo "-- camsdk_demo --tether"
tether=$(mktemp -d)
"${memcheck[@]}" build/native/bin/camsdk_demo --capture-objects 2 --duplicate-added --tether "$tether" \
  --count 2 >build/native/memcheck-demo-tether.log 2>&1 ||
  { cat build/native/memcheck-demo-tether.log; echo "memcheck: camsdk_demo --tether failed"; exit 1; }
rm -rf "$tether"
tail -n 1 build/native/memcheck-demo-tether.log
# The USB transport against the simulated camera under umockdev's preload. Its handler
# writes the bytes a camera sends into the program's buffers by a road memcheck does not
# follow, so those bytes look undefined to it: the undefined-value checks are off here (the
# framing's own tests above, over scripted pipes, run with them); bad reads and writes and
# leaks are checked (GLib's and umockdev's threads keep blocks they never free: "possibly").
echo "-- camsdk_usb_tests (under umockdev)"
umockdev-wrapper valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --undef-value-errors=no build/native/bin/camsdk_usb_tests \
  >build/native/memcheck-camsdk_usb_tests.log 2>&1 ||
  { cat build/native/memcheck-camsdk_usb_tests.log; echo "memcheck: camsdk_usb_tests failed"; exit 1; }
tail -n 1 build/native/memcheck-camsdk_usb_tests.log
echo "memcheck: no error, no leak"

step "ThreadSanitizer: eight threads, each with its own session and camera"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target camsdk_tests
build/tsan/bin/camsdk_tests --gtest_filter='Threads.*'
# The PTP/IP transport shared by threads (an event listener beside operations among
# them), cameras that flood, the responder's threads beside the host's, and the responder
# serving several hosts at once.
cmake --build --preset tsan --target camsdk_ptpip_tests
build/tsan/bin/camsdk_ptpip_tests --gtest_filter='PtpIp.OneDeviceSharedByTwoThreads:PtpIp.CancelEndsAStalledWaitAtOnce:PtpIp.EventsTheQueueCannotHoldWaitWithTheConnection:PtpIp.NetworkFaults*:Responder.*:PtpIpFlood.*:PtpIpEvents.*:PtpIpEventFlow.*'
# The tether tracker: events posted from a camera's thread while the host waits; and the
# demo tethering the in-process camera, whose events a thread of its own reads.
cmake --build --preset tsan --target camsdk_ptp_tests camsdk_demo
build/tsan/bin/camsdk_ptp_tests --gtest_filter='PtpTether.*:PtpOverPtpIp.AStopEndsAStalledChunkAtOnceAndLeavesNothing'
tether=$(mktemp -d)
build/tsan/bin/camsdk_demo --capture-objects 2 --duplicate-added --capture-complete-every 20 \
  --tether "$tether" --count 3 --wait 5 | tail -n 1
rm -rf "$tether"
# The USB transport: its whole suite (threads sharing a device, a listener beside them,
# the flood, hot-plug) with libusb's and the bench's threads (tests/usb/tsan.supp: only
# GLib's and umockdev's own insides are not judged).
cmake --build --preset tsan --target camsdk_usb_tests
TSAN_OPTIONS="suppressions=$PWD/tests/usb/tsan.supp" umockdev-wrapper build/tsan/bin/camsdk_usb_tests

step "The same answers on both platforms: the committed corpus through the native libraries and the Windows DLLs under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows --target camsdk_replay
trap 'cmake/wine-run.sh "$PWD/build/windows/wineprefix" --stop' EXIT
build/native/bin/camsdk_replay build/native/fuzz-replay.txt fuzz/corpus
cmake/wine-run.sh build/windows/wineprefix build/windows/bin/camsdk_replay.exe \
  build/windows/fuzz-replay.txt "$PWD/fuzz/corpus" >/dev/null
if ! cmp -s build/native/fuzz-replay.txt build/windows/fuzz-replay.txt; then
  diff build/native/fuzz-replay.txt build/windows/fuzz-replay.txt | cut -c1-160 | head -n 40
  echo "replay: the native and the Windows records differ"
  exit 1
fi
echo "replay: $(grep -c '^== ' build/native/fuzz-replay.txt) inputs, records identical" \
     "($(wc -c <build/native/fuzz-replay.txt) bytes)"

# Every target at once, so the step takes FUZZ_SECONDS in all (one core each, on a
# machine with as many as there are targets).
step "libFuzzer: every target for ${FUZZ_SECONDS:=60} s from the committed corpus, side by side"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target camsdk_fuzzers
declare -A running
for fuzzer in build/fuzz/bin/*_fuzzer; do
  name=$(basename "$fuzzer")
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "$fuzzer" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=1536 -print_final_stats=1 \
    "$work" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1 &
  running[$name]=$!
done
found=0
for name in $(printf '%s\n' "${!running[@]}" | sort); do
  if wait "${running[$name]}"; then
    echo "-- $name: $(grep -E '^stat::number_of_executed_units' "build/fuzz/$name.log" | awk '{print $2}') runs" \
         "($(grep -E '^stat::average_exec_per_sec' "build/fuzz/$name.log" | awk '{print $2}') a second)," \
         "$(grep -E '^#[0-9]+.*DONE' "build/fuzz/$name.log" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' | tail -n 1)"
  else
    tail -n 60 "build/fuzz/$name.log"
    echo "fuzz: $name found a fault (build/fuzz/$name.log)"
    found=1
  fi
done
((found == 0)) || exit 1
echo "fuzz: no finding"

step "Coverage: docs/robustness.md's table is what the committed corpora reach"
scripts/fuzz-coverage.sh --check
