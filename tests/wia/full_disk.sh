#!/usr/bin/env bash
# full_disk.sh <demo command...>: `--device wia --download DIR` of the doubles' camera's two
# pictures (50000 bytes each) into a 64 KiB file system: the first lands whole, the second
# fails at the file step as a full disk (0x80070070, CAMPTP_E_DISK_FULL), and nothing of it
# is left (no temporary file, no short file). The file system is a tmpfs mounted for the test, so
# that Wine's server sees it too: it needs root (and a machine that lets root mount), and
# is skipped (exit 77) without.
set -euo pipefail
work=$(mktemp -d)
dir=$work/full
mkdir "$dir"
cleanup() { umount "$dir" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
if [[ $(id -u) != 0 ]] || ! mount -t tmpfs -o size=64k tmpfs "$dir" 2>/dev/null; then
  echo "full_disk (wia): skipped: cannot mount a small file system here"
  exit 77
fi
fail() { echo "full_disk (wia): $*"; exit 1; }
status=0
output=$("$@" --device wia --download "$dir" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || status=$?
echo "$output"
[[ $status == 1 ]] || fail "exit $status, not 1"
grep -q 'camwia_download: 0x80070070 .*(step 9)' <<<"$output" || fail "not a full disk at the file step"
grep -q '^demo: 1 of 2 objects downloaded$' <<<"$output" || fail "not one of two downloaded"
left=$(cd "$dir" && ls -A)
[[ $left == IMG_0001.JPG ]] || fail "the directory holds: $left"
[[ $(stat -c %s "$dir/IMG_0001.JPG") == 50000 ]] || fail "the first picture is not whole"
echo "full_disk (wia): passed"
