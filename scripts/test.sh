#!/usr/bin/env bash
# test.sh: builds the SDK and its tests for Linux and for Windows x86-64 and runs both
# suites, the Windows one under Wine; ends with one summary of both. Exits non-zero when
# either suite does not build or does not pass.
set -uo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
scripts/bootstrap.sh native windows capture usb || exit

# The Windows suite's last test stops its wineserver; should the run end early, this does.
trap 'cmake/wine-run.sh "$PWD/build/windows/wineprefix" --stop' EXIT

suites=(native windows)
declare -A line
failed=0 total=0 total_failed=0
for suite in "${suites[@]}"; do
  echo "== $suite"
  start=$SECONDS
  log=$(mktemp)
  ok=0
  # The Windows suite also drives the native PTP/IP responder and packs the native
  # libraries into the NuGet package: the windows preset takes both from build/native,
  # which the first suite builds.
  again=()
  # Under a loaded machine Wine now and then fails to start a program at all (no output,
  # a hundredth of a second): a failed Windows test gets one more run. What fails twice
  # fails the suite.
  [[ $suite == windows ]] && again=(--repeat until-pass:2)
  cmake --preset "$suite" >/dev/null && cmake --build --preset "$suite" &&
    ctest --preset "$suite" "${again[@]}" | tee "$log" && ok=1
  # ctest's last word: "100% tests passed, 0 tests failed out of 36"
  result=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  rm -f "$log"
  if [[ $result =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    total_failed=$((total_failed + BASH_REMATCH[1])) total=$((total + BASH_REMATCH[2]))
  else
    result="did not build or run"
  fi
  ((ok)) || failed=1
  line[$suite]="$( ((ok)) && echo passed || echo FAILED ): $result ($((SECONDS - start)) s)"
done

echo "== summary"
for suite in "${suites[@]}"; do printf '%-8s %s\n' "$suite" "${line[$suite]}"; done
printf '%-8s %s\n' total "$((total - total_failed)) of $total tests passed$( ((failed)) && echo '; FAILED')"
exit $failed
