#!/usr/bin/env bash
# demo_over_ptpip.sh [--expect-failures] <server command...> -- <demo command...>: starts
# the responder (camsim-server, natively or under Wine) on 127.0.0.1, any free port, runs
# the demo with --device ptpip://127.0.0.1:PORT and checks that every call returned what
# it returns in-process; with --expect-failures (a responder whose camera refuses every
# call), that the demo reports each operation failed and exits 1. Stops the responder by
# its PID.
set -euo pipefail
expect_failures=false
if [[ ${1-} == --expect-failures ]]; then expect_failures=true; shift; fi
server=() demo=()
while (($#)) && [[ $1 != -- ]]; do server+=("$1"); shift; done
shift
demo=("$@")

source "$(dirname "$0")/start_server.sh"
log=$(mktemp) pid=
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
start_server "$log" "${server[@]}" || exit 1
# (A Windows program's lines end in CR LF.)
if $expect_failures; then
  status=0
  output=$("${demo[@]}" --device "ptpip://127.0.0.1:$port" snap | tr -d '\r'; exit "${PIPESTATUS[0]}") ||
    status=$?
  echo "$output" | tail -n 1
  [[ $status == 1 ]] && grep -q 'demo: 1 operation run on the camera, 1 failed' <<<"$output" &&
    grep -q '\*\* nxl_SnapCommand failed on the camera' <<<"$output" ||
    { echo "$output"; echo "exit status $status: the demo did not report the failed calls"; exit 1; }
  exit 0
fi
output=$("${demo[@]}" --device "ptpip://127.0.0.1:$port" | tr -d '\r'; exit "${PIPESTATUS[0]}") ||
  { echo "$output"; echo "the demo failed"; exit 1; }
echo "$output" | tail -n 1
# Over the network the demo prints what each call returned: every one as in-process, S_OK
# but for the focus list that is refused before anything is sent.
grep -q 'demo: 10 operations run on the camera' <<<"$output" || { echo "$output"; exit 1; }
calls=$(grep -E '^nxl_[A-Za-z0-9]+.* -> ' <<<"$output")
unexpected=$(grep -v -e ' -> S_OK$' -e '^nxl_SetCamDataGroupFocus(21 entries) -> E_INVALIDARG$' <<<"$calls" || true)
[[ $(grep -c ' -> S_OK$' <<<"$calls") == 10 && -z $unexpected ]] ||
  { echo "$output"; echo "not every call returned what it returns in-process"; exit 1; }
