#!/usr/bin/env bash
# server_port_taken.sh <server command...>: starts the responder (camsim-server, natively
# or under Wine) on 127.0.0.1, any free port, then a second one on the same port, which
# must exit 1 and say why: "camsim-server: cannot listen on 127.0.0.1 port PORT: <the
# system's reason>". Stops the first by its PID.
set -euo pipefail
server=("$@")

source "$(dirname "$0")/start_server.sh"
log=$(mktemp) pid=
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
start_server "$log" "${server[@]}" || exit 1

status=0
# (A Windows program's lines end in CR LF.)
said=$("${server[@]}" --listen "127.0.0.1:$port" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || status=$?
echo "$said"
[[ $status == 1 ]] || { echo "the second responder exited $status, not 1"; exit 1; }
[[ $said =~ ^camsim-server:\ cannot\ listen\ on\ 127\.0\.0\.1\ port\ $port:\ [A-Za-z].+$ ]] ||
  { echo "not the reason it cannot listen"; exit 1; }
