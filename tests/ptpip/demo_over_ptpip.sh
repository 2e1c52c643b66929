#!/usr/bin/env bash
# demo_over_ptpip.sh <server command...> -- <demo command...>: starts the responder
# (camsim-server, natively or under Wine) on 127.0.0.1, any free port, runs the demo with
# --device ptpip://127.0.0.1:PORT and checks that every operation behaved as documented;
# stops the responder by its PID.
set -euo pipefail
server=() demo=()
while (($#)) && [[ $1 != -- ]]; do server+=("$1"); shift; done
shift
demo=("$@")

log=$(mktemp)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
"${server[@]}" --listen 127.0.0.1:0 >"$log" 2>&1 &
pid=$!
port=
for _ in $(seq 300); do  # a first Wine start takes a few seconds
  port=$(grep -o 'port [0-9]*' "$log" | cut -d' ' -f2 || true)
  [[ -n $port ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $port ]] || { cat "$log"; echo "the responder did not start"; exit 1; }
output=$("${demo[@]}" --device "ptpip://127.0.0.1:$port") || { echo "$output"; echo "the demo failed"; exit 1; }
echo "$output" | tail -n 1
grep -q 'demo: every operation behaved as documented (10 of 10)' <<<"$output"
