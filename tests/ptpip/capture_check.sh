#!/usr/bin/env bash
# capture_check.sh <camsim-server> <camsdk_demo>: Wireshark's PTP/IP dissector as an
# outside judge of the bytes. Starts the responder on 127.0.0.1 (any free port), captures
# loopback with dumpcap (only that port), runs the demo against it with --trace, and
# checks with tshark that every TCP segment holds one whole PTP/IP packet that decodes
# with no malformed mark, in the expected sequence (Init Command, Init Event,
# OpenSession; per operation its request, Start Data and End Data carrying the announced
# total, its response, one transaction ID per operation rising by one; CloseSession),
# and that each data phase is as long as the one the SDK built (the demo's trace).
# Exits 77 (skipped) without tshark and dumpcap, or when not root.
# With a third argument, --expect-one-more, it expects every data phase one byte longer
# than the SDK built, to show that the check catches a wrong length (it must fail).
set -euo pipefail
server=$1 demo=$2 skew=0
[[ ${3-} == --expect-one-more ]] && skew=1
if ! command -v tshark >/dev/null || ! command -v dumpcap >/dev/null; then
  echo "capture: no tshark or dumpcap (scripts/bootstrap.sh capture installs them)"; exit 77
fi
[[ $(id -u) == 0 ]] || { echo "capture: capturing on lo needs root"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "capture: $*"; exit 1; }

source "$(dirname "$0")/start_server.sh"
started=0
start_server "$work/server.log" "$server" && started=1
pids+=("$pid")
((started)) || fail "the responder did not start"

dumpcap -i lo -f "tcp port $port" -w "$work/capture.pcapng" -q >"$work/dumpcap.log" 2>&1 &
capture=$!
pids+=($capture)
for _ in $(seq 100); do [[ -s $work/capture.pcapng ]] && break; sleep 0.1; done
[[ -s $work/capture.pcapng ]] || fail "dumpcap did not start: $(cat "$work/dumpcap.log")"
sleep 0.5  # the capture runs once its file has a header

"$demo" --device "ptpip://127.0.0.1:$port" --trace >"$work/demo.log" ||
  { cat "$work/demo.log"; fail "the demo failed"; }
sleep 0.5
kill -INT "$capture"
wait "$capture" || true

tshark -r "$work/capture.pcapng" -d "tcp.port==$port,ptpip" -T fields -E separator='|' \
  -e frame.number -e tcp.len -e ptpip.len -e ptpip.pktType -e ptpip.opcode -e ptpip.phaseinfo \
  -e ptpip.transactionID -e ptpip.datalen -e _ws.malformed >"$work/packets.txt" 2>"$work/tshark.log" ||
  { cat "$work/tshark.log"; fail "tshark cannot read the capture"; }

# The demo's trace: for each call that reached the camera, the command's and the
# answer's byte counts, in order.
awk -F'|' '
  FNR == NR {
    if ($0 ~ /^  command, .* pair, [0-9]+ bytes:/) { match($0, /[0-9]+ bytes/); cmd[++calls] = substr($0, RSTART, RLENGTH) + 0 }
    if ($0 ~ /^  answer, [0-9]+ bytes reported/) { match($0, /[0-9]+ bytes/); ans[calls] = substr($0, RSTART, RLENGTH) + 0 }
    next
  }
  function num(s,   v, i, c) {  # a number as tshark prints it, decimal or 0x hex (mawk has no strtonum)
    if (s !~ /^0x/) return s + 0
    v = 0
    for (i = 3; i <= length(s); ++i) { c = index("0123456789abcdef", tolower(substr(s, i, 1))); v = v * 16 + c - 1 }
    return v
  }
  function bad(what) { printf "capture: frame %s: %s\n", $1, what; errors++ }
  $2 + 0 == 0 { next }  # no TCP payload
  {
    if ($9 != "") bad("malformed")
    if ($4 == "") { bad("not decoded as PTP/IP"); next }
    if ($3 + 0 != $2 + 0) bad("holds " $2 " bytes, its PTP/IP packet " $3)
    if (num($4) == 8) { events++; next }  # an event, on the event connection
    type[++n] = num($4); op[n] = $5; phase[n] = num($6); id[n] = $7 == "" ? -1 : num($7)
    datalen[n] = $8 + 0; len[n] = $3 + 0; frame[n] = $1
  }
  function expect(t, what) {
    ++at
    if (at > n) { printf "capture: ended before %s\n", what; errors++; return 0 }
    if (type[at] != t) { printf "capture: frame %s: packet type %d where %s (type %d) belongs\n", frame[at], type[at], what, t; errors++; return 0 }
    return 1
  }
  END {
    at = 0
    expect(1, "Init Command Request"); expect(2, "Init Command Ack")
    expect(3, "Init Event Request"); expect(4, "Init Event Ack")
    if (expect(6, "OpenSession") && (op[at] != "0x1002" || id[at] != 0)) { print "capture: OpenSession is not 0x1002 with transaction 0"; errors++ }
    expect(7, "OpenSession response")
    for (call = 1; call <= calls; ++call) {
      if (!expect(6, "the request of call " call)) break
      t = call
      if (id[at] != t) { printf "capture: frame %s: transaction %d, expected %d\n", frame[at], id[at], t; errors++ }
      write = phase[at] == 2
      want = (write ? cmd[call] - 38 : ans[call] - 30) + (write || ans[call] > 30 ? skew : 0)
      if (write || want > 0) {
        if (expect(9, "Start Data of call " call)) {
          if (id[at] != t) { printf "capture: frame %s: Start Data of transaction %d in transaction %d\n", frame[at], id[at], t; errors++ }
          if (datalen[at] != want) { printf "capture: frame %s: Start Data announces %d bytes, the SDK built %d\n", frame[at], datalen[at], want; errors++ }
        }
        got = 0
        while (at + 1 <= n && type[at + 1] == 10) { ++at; got += len[at] - 12 }
        if (expect(12, "End Data of call " call)) {
          got += len[at] - 12
          if (id[at] != t) { printf "capture: frame %s: End Data of transaction %d in transaction %d\n", frame[at], id[at], t; errors++ }
        }
        if (got != want) { printf "capture: call %d: %d data bytes sent, %d announced\n", call, got, want; errors++ }
      }
      if (expect(7, "the response of call " call) && id[at] != t) { printf "capture: frame %s: response of transaction %d\n", frame[at], id[at]; errors++ }
    }
    if (expect(6, "CloseSession") && op[at] != "0x1003") { print "capture: the last request is not CloseSession"; errors++ }
    expect(7, "CloseSession response")
    if (at != n) { printf "capture: %d packets after CloseSession\n", n - at; errors++ }
    if (errors) exit 1
    printf "capture: %d PTP/IP packets on port %s, each decoded whole, %d operations in sequence, %d events\n", n + events, port, calls, events
  }' port="$port" skew="$skew" "$work/demo.log" "$work/packets.txt" || fail "the capture does not match"
