#!/usr/bin/env bash
# demo_tether.sh ROAD [<camera command...>] -- <demo command...>: `--tether DIR --count 3`
# against a simulated camera that adds two objects per capture, announces each capture's
# first object twice, and sends a CaptureComplete of no capture every 200 ms, on one road:
#   ptpip  the camera command is camsim-server (natively or under Wine), started on
#          127.0.0.1, any free port, and stopped by its PID
#   usb    the camera command is camsim-usb, which plugs the camera in around the demo
#   sim    no camera command: the demo's own simulated camera, in-process
#   forgetful  the camera command is demo_forgetful_camera, over PTP/IP: three objects a
#          capture, the third deleted once announced, which the demo reports and skips
# Every object is fetched once, in the order announced (six, in rising handles), each
# file's SHA-256 as the demo prints it is sha256sum's, the run exits 0 and ends within the
# --wait deadline of one picture. DIR is named été, so that the Windows demo's UTF-8 paths
# are checked too.
set -euo pipefail
road=$1
shift
camera=() demo=()
while (($#)) && [[ $1 != -- ]]; do camera+=("$1"); shift; done
shift
demo=("$@")
flags=(--capture-objects 2 --duplicate-added --capture-complete-every 200)
wait_s=10

work=$(mktemp -d) pid=
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "demo_tether ($road): $*"; exit 1; }
dir=$work/été
mkdir "$dir"
tether=(--tether "$dir" --count 3 --wait "$wait_s")
case $road in
  ptpip)
    source "$(dirname "$0")/../ptpip/start_server.sh"
    start_server "$work/server.log" "${camera[@]}" "${flags[@]}" || exit 1
    run=("${demo[@]}" --device "ptpip://127.0.0.1:$port" "${tether[@]}") ;;
  usb) run=("${camera[@]}" "${flags[@]}" -- "${demo[@]}" --device usb "${tether[@]}") ;;
  sim) run=("${demo[@]}" "${flags[@]}" "${tether[@]}") ;;
  forgetful)
    source "$(dirname "$0")/../ptpip/start_server.sh"
    start_server "$work/server.log" "${camera[@]}" || exit 1
    run=("${demo[@]}" --device "ptpip://127.0.0.1:$port" "${tether[@]}") ;;
  *) fail "unknown road" ;;
esac

start=$SECONDS
status=0
# (A Windows program's lines end in CR LF, and its paths use backslashes.)
output=$("${run[@]}" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || status=$?
elapsed=$((SECONDS - start))
echo "$output" | tail -n 1
[[ $status == 0 ]] || { echo "$output"; fail "exit $status"; }

# Every object announced is taken up once, in order: six, or nine of which three unknown.
announced=6 summary='6 objects downloaded, 3 repeated announcements skipped'
if [[ $road == forgetful ]]; then
  announced=9 summary='6 objects downloaded, 3 unknown objects skipped'
  [[ $(grep -c 'the camera does not know it (Invalid ObjectHandle); skipped$' <<<"$output") == 3 ]] ||
    { echo "$output"; fail "not three unknown objects reported"; }
fi
handles=($(awk '$1 == "picture" {print $4}' <<<"$output"))
[[ ${#handles[@]} == "$announced" ]] || { echo "$output"; fail "${#handles[@]} objects taken up, not $announced"; }
[[ $(printf '%s\n' "${handles[@]}" | sort -u | wc -l) == "$announced" ]] || { echo "$output"; fail "an object fetched twice"; }
[[ $(printf '%s\n' "${handles[@]}") == $(printf '%s\n' "${handles[@]}" | sort) ]] ||
  { echo "$output"; fail "objects not in the order announced"; }
grep -q "^demo: 3 pictures taken, $summary\$" <<<"$output" ||
  { echo "$output"; fail "not the summary: 3 pictures taken, $summary"; }
[[ $(ls "$dir" | wc -l) == 6 ]] || { ls -la "$dir"; fail "not six files"; }

paths=($(awk '/^  0x[0-9A-F]+  / {print $2}' <<<"$output"))
sums=($(awk '$1 == "sha256" {print $2}' <<<"$output"))
[[ ${#paths[@]} == 6 && ${#sums[@]} == 6 ]] || { echo "$output"; fail "six paths and sums expected"; }
for i in "${!paths[@]}"; do
  path=${paths[$i]//\\//}
  [[ $(sha256sum "$path" | cut -d' ' -f1) == "${sums[$i]}" ]] || fail "$path: SHA-256 differs"
done
# One picture's deadline for the whole run: no wait was restarted by the periodic
# CaptureComplete (generous slack for a loaded machine and a first Wine start).
((elapsed < 3 * wait_s)) || fail "took $elapsed s"
echo "demo_tether ($road): $announced objects, each once, in order, in $elapsed s"
