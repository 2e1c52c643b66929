#!/usr/bin/env bash
# demo_interrupt.sh <camsdk_demo>: the demo interrupted in the middle of a download (the
# 412 MB movie, object 2, in 4 KiB chunks from the simulated camera in-process) by SIGINT
# and by SIGTERM exits 130 and 143 and leaves nothing in the directory; under a file-size
# limit (ulimit -f) the write fails as a write error, exit 1, and nothing is left either,
# where SIGXFSZ would have killed it with its temporary file in place.
set -euo pipefail
demo=$1
work=$(mktemp -d) pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "demo_interrupt: $*"; exit 1; }

for signal in INT TERM; do
  dir=$work/$signal
  mkdir "$dir"
  "$demo" --download "$dir" 2 --chunk 4096 >"$work/$signal.log" 2>&1 &
  pid=$!
  # Until its file is open in the directory (at most 10 s): a named temporary, or one
  # without a name (O_TMPFILE), which only the process's open files show.
  writing() { [[ -n $(ls -A "$dir") ]] ||
                find "/proc/$pid/fd" -lname "$dir/*" 2>/dev/null | grep -q .; }
  for _ in $(seq 1000); do
    writing && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  writing || { cat "$work/$signal.log"; fail "no download under way to interrupt"; }
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  expected=$([[ $signal == INT ]] && echo 130 || echo 143)
  [[ $status == "$expected" ]] || { cat "$work/$signal.log"; fail "SIG$signal: exit $status, not $expected"; }
  grep -q 'demo: interrupted; the download under way was stopped' "$work/$signal.log" ||
    { cat "$work/$signal.log"; fail "SIG$signal: the interruption was not reported"; }
  [[ -z $(ls -A "$dir") ]] || { ls -la "$dir"; fail "SIG$signal left files behind"; }
  echo "SIG$signal: exit $status, nothing left"
done

# 1 MiB at most per file: object 1 (8 MB) cannot be written whole.
dir=$work/limit
mkdir "$dir"
status=0
(ulimit -f 1024; exec "$demo" --download "$dir" 1) >"$work/limit.log" 2>&1 || status=$?
[[ $status == 1 ]] || { cat "$work/limit.log"; fail "under ulimit -f: exit $status, not 1"; }
grep -q 'camptp_download_to_directory' "$work/limit.log" || { cat "$work/limit.log"; fail "no write failure reported"; }
[[ -z $(ls -A "$dir") ]] || { ls -la "$dir"; fail "under ulimit -f files were left behind"; }
echo "ulimit -f: a write error, exit 1, nothing left"
