#!/usr/bin/env bash
# wine_refusals.sh EMULATOR... -- TESTS.exe: the Windows build's downloads into a directory
# that the file system refuses, under Wine: a tmpfs of 8 KiB (full), a read-only tmpfs and
# a directory made immutable (which root, whom Wine runs as here, cannot write in either),
# made on Linux and named to the table by their Windows paths (Wine's drive Z: is /). The
# mounts are the host's, seen by the wineserver that opens the files, and go at the end.
# Needs root, and chattr on the build's file system for the immutable one; skipped (77)
# without root.
set -uo pipefail
emulator=()
while [[ $1 != -- ]]; do emulator+=("$1"); shift; done
shift
tests=$1
skip() { echo "skipped: $1"; exit 77; }
[[ $(id -u) == 0 ]] || skip "needs root (the mounts)"

work=$(mktemp -d "$PWD/wine-refusals.XXXXXX")
cleanup() {
  chattr -i "$work/denied" 2>/dev/null
  for m in full read-only; do mountpoint -q "$work/$m" && umount "$work/$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/full" "$work/read-only" "$work/denied"
mount -t tmpfs -o size=8k camptp-test "$work/full" || skip "no tmpfs mount"
mount -t tmpfs -o ro,size=64k camptp-test "$work/read-only" || skip "no tmpfs mount"
windows() { printf 'Z:%s' "${1//\//\\}"; }
export CAMPTP_TEST_FULL_DIRECTORY=$(windows "$work/full")
export CAMPTP_TEST_READ_ONLY_DIRECTORY=$(windows "$work/read-only")
if chattr +i "$work/denied" 2>/dev/null; then
  export CAMPTP_TEST_DENIED_DIRECTORY=$(windows "$work/denied")
else
  echo "the immutable directory's row is left out: chattr +i failed on this file system"
fi
"${emulator[@]}" "$tests" --gtest_filter='PtpDownloadTable.EachStep*'
