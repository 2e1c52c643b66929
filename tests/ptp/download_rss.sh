#!/usr/bin/env bash
# download_rss.sh <camsim-server> <download_rss> HANDLE LONG_DATA: the responder on
# 127.0.0.1 (any free port) in a process of its own, and download_rss fetching object
# HANDLE from it with a long response buffer of LONG_DATA bytes, in a process whose peak
# RSS it reads itself. Stops the responder by its PID.
set -euo pipefail
server=$1 program=$2 handle=$3 longData=$4
source "$(dirname "$0")/../ptpip/start_server.sh"
log=$(mktemp) pid=
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
start_server "$log" "$server" || exit 1
"$program" "127.0.0.1:$port" "$handle" "$longData"
