#!/usr/bin/env bash
# demo_interrupt.sh [--windows] <demo command...>: the demo interrupted in the middle of a
# download (the 412 MB movie, object 2, in 4 KiB chunks from the simulated camera
# in-process) by SIGINT and by SIGTERM exits 130 and 143 and leaves nothing in the
# directory; under a file-size limit (ulimit -f) the write fails as a write error
# (CAMPTP_E_FILE_SYSTEM_LIMIT), exit 1, and nothing is left either, where SIGXFSZ would
# have killed the demo with its temporary file in place. --windows: the Windows demo under Wine, which hands it SIGINT as Ctrl-C (a
# console event); SIGTERM and SIGXFSZ have no Windows counterpart and end Wine itself.
set -euo pipefail
signals=(INT TERM) limit=true
if [[ $1 == --windows ]]; then signals=(INT) limit=false; shift; fi
demo=("$@")
work=$(mktemp -d) pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "demo_interrupt: $*"; exit 1; }

for signal in "${signals[@]}"; do
  dir=$work/$signal
  mkdir "$dir"
  "${demo[@]}" --download "$dir" 2 --chunk 4096 >"$work/$signal.log" 2>&1 &
  pid=$!
  # Until it writes the object (at most 10 s): its temporary file is in the directory, or
  # has no name there yet (O_TMPFILE) but is open.
  under_way() { [[ -n $(ls -A "$dir") ]] || ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "$dir/"; }
  for _ in $(seq 1000); do
    under_way && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  under_way || { cat "$work/$signal.log"; fail "no download under way to interrupt"; }
  sleep 0.1  # well into it
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  expected=$([[ $signal == INT ]] && echo 130 || echo 143)
  [[ $status == "$expected" ]] || { cat "$work/$signal.log"; fail "SIG$signal: exit $status, not $expected"; }
  grep -q 'demo: interrupted; the download under way was stopped, and nothing of it left' "$work/$signal.log" ||
    { cat "$work/$signal.log"; fail "SIG$signal: the interruption was not reported"; }
  [[ -z $(ls -A "$dir") ]] || { ls -la "$dir"; fail "SIG$signal left files behind"; }
  echo "SIG$signal: exit $status, nothing left"
done

$limit || exit 0
# 1 MiB at most per file: object 1 (8 MB) cannot be written whole.
dir=$work/limit
mkdir "$dir"
status=0
(ulimit -f 1024; exec "${demo[@]}" --download "$dir" 1) >"$work/limit.log" 2>&1 || status=$?
[[ $status == 1 ]] || { cat "$work/limit.log"; fail "under ulimit -f: exit $status, not 1"; }
grep -q 'CAMPTP_E_FILE_SYSTEM_LIMIT' "$work/limit.log" || { cat "$work/limit.log"; fail "the file-size limit not named"; }
[[ -z $(ls -A "$dir") ]] || { ls -la "$dir"; fail "under ulimit -f files were left behind"; }
echo "ulimit -f: a write error, exit 1, nothing left"
