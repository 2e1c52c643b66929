#!/usr/bin/env bash
# no_hard_links.sh TESTS: the tests of downloads into a directory, run on exFAT as an SD
# card is mounted through FUSE (exfat-fuse on a loop device): a file system that refuses
# hard links, renameat2's RENAME_NOREPLACE and O_TMPFILE alike, so each download takes the
# last way of naming its file. Needs root, a loop device and /dev/fuse; skipped (77)
# without them.
set -uo pipefail
tests=$1
skip() { echo "skipped: $1"; exit 77; }
[[ $(id -u) == 0 ]] || skip "needs root (a loop device and a FUSE mount)"
command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null || skip "needs exfatprogs and exfat-fuse"
[[ -c /dev/fuse ]] || skip "needs /dev/fuse"

work=$(mktemp -d)
loop=""
cleanup() {
  mountpoint -q "$work/card" && umount "$work/card"
  [[ -n $loop ]] && losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 32M "$work/card.img" && mkfs.exfat "$work/card.img" >/dev/null || exit 1
loop=$(losetup -f --show "$work/card.img") || skip "no loop device"
mkdir "$work/card"
mount.exfat-fuse -o allow_other "$loop" "$work/card" >/dev/null || skip "the FUSE mount failed"

# The file system refuses what a download uses where it can.
touch "$work/card/a"
if ln "$work/card/a" "$work/card/b" 2>/dev/null; then echo "FAILED: exFAT took a hard link"; exit 1; fi
rm -f "$work/card/a"

CAMPTP_TEST_DIRECTORY="$work/card" "$tests" --gtest_filter='PtpDownloadTable.*:PtpDirectory.*'
