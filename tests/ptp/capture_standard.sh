#!/usr/bin/env bash
# capture_standard.sh <camsim-server> <camsdk_demo>: Wireshark's PTP/IP dissector as the
# outside judge of the standard operations. Starts the responder on 127.0.0.1 (any free
# port), captures loopback with dumpcap (only that port), runs the demo's `objects`,
# `--download DIR 1 4` and `--tether DIR --count 2` against it (in chunks of 16,000 bytes), and checks with tshark
# that nothing is malformed and no segment went missing; that every Operation Request
# carries a code tshark's own table of PTP operations names (and the codes these commands
# need are all there: GetStorageIDs, GetStorageInfo, GetObjectHandles, GetObjectInfo,
# GetPartialObject, InitiateCapture); that every request has its response; that every
# data phase carries as many bytes as its Start Data announced; and that each picture was
# announced with ObjectAdded (0x4002) and CaptureComplete (0x400D).
# Exits 77 (skipped) without tshark and dumpcap, or when not root.
set -euo pipefail
server=$1 demo=$2
if ! command -v tshark >/dev/null || ! command -v dumpcap >/dev/null; then
  echo "capture: no tshark or dumpcap (scripts/bootstrap.sh capture installs them)"; exit 77
fi
[[ $(id -u) == 0 ]] || { echo "capture: capturing on lo needs root"; exit 77; }

source "$(dirname "$0")/../ptpip/start_server.sh"
work=$(mktemp -d)
pid= capture=
cleanup() {
  for p in $capture $pid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "capture: $*"; exit 1; }
start_server "$work/server.log" "$server" || exit 1

# A kernel buffer large enough for the downloads' bursts on loopback, whole packets.
dumpcap -i lo -B 1024 -s 0 -P -f "tcp port $port" -w "$work/capture.pcap" -q >"$work/dumpcap.log" 2>&1 &
capture=$!
for _ in $(seq 100); do [[ -s $work/capture.pcap ]] && break; sleep 0.1; done
[[ -s $work/capture.pcap ]] || fail "dumpcap did not start: $(cat "$work/dumpcap.log")"
sleep 0.5  # the capture runs once its file has a header

device=ptpip://127.0.0.1:$port
# The dissector reads a PTP/IP packet from the start of each TCP segment: chunks whose End
# Data packet fits well within a loopback segment (65,483 bytes) keep every packet in one.
chunk=16000
mkdir "$work/files"
"$demo" --device "$device" objects >"$work/demo.log" || { cat "$work/demo.log"; fail "objects failed"; }
"$demo" --device "$device" --download "$work/files" 1 4 --chunk "$chunk" >>"$work/demo.log" || { cat "$work/demo.log"; fail "--download failed"; }
"$demo" --device "$device" --tether "$work/files" --count 2 --chunk "$chunk" >>"$work/demo.log" || { cat "$work/demo.log"; fail "--tether failed"; }
sleep 0.5
kill -INT "$capture"
wait "$capture" || true
capture=

# tshark's own names of PTP operation codes.
tshark -G values 2>/dev/null | awk -F'\t' '$1 == "V" && $2 == "ptpip.opcode" {print $3 "\t" $4}' >"$work/names.txt"
[[ -s $work/names.txt ]] || fail "tshark has no table of PTP operation codes"
tshark -r "$work/capture.pcap" -d "tcp.port==$port,ptpip" -T fields -E separator='|' \
  -e frame.number -e tcp.stream -e ptpip.pktType -e ptpip.opcode -e ptpip.transactionID \
  -e ptpip.datalen -e ptpip.len -e ptpip.eventcode -e _ws.malformed -e _ws.col.Info \
  >"$work/packets.txt" 2>"$work/tshark.log" || { cat "$work/tshark.log"; fail "tshark cannot read the capture"; }

awk -F'|' '
  FNR == NR { split($0, f, "\t"); name[f[1] + 0] = f[2]; next }
  function num(s,   v, i, c) {  # decimal or 0x hex (mawk has no strtonum)
    if (s !~ /^0x/) return s + 0
    v = 0
    for (i = 3; i <= length(s); ++i) { c = index("0123456789abcdef", tolower(substr(s, i, 1))); v = v * 16 + c - 1 }
    return v
  }
  function bad(what) { if (++errors <= 20) printf "capture: frame %s: %s\n", $1, what }
  {
    if ($9 != "") bad("malformed")
    if ($10 ~ /not captured|unseen segment/) bad("a segment of the capture is missing")
    if ($3 == "") next
    n = split($3, types, ",")  # one TCP segment may end several packets
    split($4, codes, ","); split($5, ids, ","); split($6, lens, ","); split($7, plens, ","); split($8, events, ",")
    ci = 0; ii = 0; di = 0; ei = 0
    for (k = 1; k <= n; ++k) {
      t = num(types[k]); key = $2 "/" num(ids[++ii])
      if (t == 6) {
        code = num(codes[++ci])
        if (!(code in name)) bad(sprintf("operation 0x%04X, which tshark does not name", code))
        else seen[name[code]]++
        requested[key] = 1; ++requests
      } else if (t == 7) {
        ++ci; answered[key] = 1
      } else if (t == 9) {
        announced[key] = num(lens[++di]); got[key] = 0
      } else if (t == 10 || t == 12) {
        got[key] += num(plens[k]) - 12
        if (t == 12) { ++phases; if (got[key] != announced[key]) bad(sprintf("transaction %s: %d data bytes, %d announced", key, got[key], announced[key])) }
      } else if (t == 8) {
        e = num(events[++ei]); if (e == 16386) ++added; if (e == 16397) ++completed
      } else if (t != 1 && t != 2 && t != 3 && t != 4 && t != 13 && t != 14) {
        bad("packet type " t)
      }
    }
  }
  END {
    for (key in requested) if (!(key in answered)) { printf "capture: request %s has no response\n", key; errors++ }
    split("GetStorageIDs GetStorageInfo GetObjectHandles GetObjectInfo GetPartialObject InitiateCapture", needed, " ")
    for (i in needed) if (!(needed[i] in seen)) { printf "capture: no %s in the capture\n", needed[i]; errors++ }
    if (added != 2 || completed != 2) { printf "capture: %d ObjectAdded and %d CaptureComplete, 2 each expected\n", added, completed; errors++ }
    if (errors) exit 1
    list = ""
    for (op in seen) list = list sprintf(" %s x%d", op, seen[op])
    printf "capture: %d operations, each named by tshark:%s; %d data phases as long as announced; %d ObjectAdded, %d CaptureComplete\n", requests, list, phases, added, completed
  }' "$work/names.txt" "$work/packets.txt" || { tail -n 5 "$work/demo.log"; fail "the capture does not match"; }
