#!/usr/bin/env bash
# demo_tether.sh <demo command...>: `--device wia --tether DIR --count 2` against the camera
# made of the WIA doubles (double_camera.cpp): each picture taken is announced, fetched
# once, and its path, size and SHA-256 printed; the SHA-256 is sha256sum's and the size
# the file's. DIR is named été, so that the demo's UTF-8 paths are checked too. Then
# `--download DIR 2` of an item already there: refused, the file kept.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "demo_tether (wia): $*"; exit 1; }
dir=$work/été
mkdir "$dir"

status=0
output=$("$@" --device wia --tether "$dir" --count 2 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || status=$?
echo "$output"
[[ $status == 0 ]] || fail "exit $status"
grep -q '^demo: 2 pictures taken, 2 objects downloaded$' <<<"$output" || fail "not two pictures downloaded"
[[ $(grep -c '^  picture [12]: item 0001\\Root\\DCIM\\100CAMERA\\CAP_000[12]$' <<<"$output") == 2 ]] ||
  fail "not the two items announced"
files=("$dir"/*)
[[ ${#files[@]} == 2 ]] || fail "${#files[@]} files in the directory, not 2"
for f in "${files[@]}"; do
  name=$(basename "$f")
  sum=$(sha256sum "$f" | cut -d' ' -f1)
  size=$(stat -c %s "$f")
  grep -q "\\\\$name  $size bytes" <<<"$output" || fail "$name: its path and size ($size) not printed"
  grep -q "sha256 $sum\$" <<<"$output" || fail "$name: its SHA-256 not printed as sha256sum's"
done

# The listing's item 2 is IMG_0001, already downloaded by name? No: a fresh name; twice
# into the same directory, the second is refused and the first file kept.
status=0
output=$("$@" --device wia --download "$dir" 2 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || status=$?
[[ $status == 0 ]] || { echo "$output"; fail "first download: exit $status"; }
before=$(sha256sum "$dir/IMG_0001.JPG")
status=0
output=$("$@" --device wia --download "$dir" 2 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || status=$?
echo "$output"
[[ $status == 1 ]] || fail "second download: exit $status, not 1"
grep -q 'camwia_download: 0x80070050' <<<"$output" || fail "the existing file not reported"
[[ $(sha256sum "$dir/IMG_0001.JPG") == "$before" ]] || fail "the existing file changed"
echo "demo_tether (wia): passed"
