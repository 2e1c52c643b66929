#!/usr/bin/env bash
# server_port_file.sh <server command...>: camsim-server (natively or under Wine) on
# 127.0.0.1 port 0 picks a free port and tells it twice, on stdout ("listening on
# 127.0.0.1:PORT") and in --port-file; a second one on that port is refused, and a capture
# flag with a value out of range is refused with exit 2. Stops the server by its PID.
set -euo pipefail
server=("$@")
work=$(mktemp -d) pid=
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"${server[@]}" --listen 127.0.0.1:0 --port-file "$work/port" --capture-objects 2 --duplicate-added \
  --capture-complete-every 5000 >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 300); do  # a first Wine start takes a few seconds
  [[ -s $work/port ]] && grep -q 'listening on' "$work/log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
said=$(tr -d '\r' <"$work/log")
echo "$said"
[[ -s $work/port ]] || { echo "no port file"; exit 1; }
port=$(tr -d '\r\n' <"$work/port")
[[ $port =~ ^[0-9]+$ && $port != 0 ]] || { echo "the port file says '$port'"; exit 1; }
[[ $said == "camsim-server: listening on 127.0.0.1:$port" ]] ||
  { echo "stdout does not tell the port of the file, $port"; exit 1; }

status=0
"${server[@]}" --listen "127.0.0.1:$port" --port-file "$work/second" >/dev/null 2>&1 || status=$?
[[ $status == 1 && ! -e $work/second ]] || { echo "a second server on $port: exit $status"; exit 1; }

for bad in "--capture-objects 0" "--capture-objects 5" "--capture-complete-every x" "--capture-objects"; do
  status=0
  # shellcheck disable=SC2086  # the flag and its value are two words
  "${server[@]}" --listen 127.0.0.1:0 $bad >/dev/null 2>&1 || status=$?
  [[ $status == 2 ]] || { echo "$bad: exit $status, not 2"; exit 1; }
done
echo "ok"
