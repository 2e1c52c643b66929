#!/usr/bin/env bash
# usb_download.sh <camsim-usb> <camsdk_demo>: downloads over USB give the files an
# in-process download gives. The demo fetches objects 1 and 4 from the simulated camera
# in-process, then again over the USB transport from the same camera plugged in by
# camsim-usb (through umockdev), in chunks of 100,000 bytes; both directories must hold the
# same files, byte for byte.
set -euo pipefail
usb=$1 demo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in-process" "$work/usb"
"$demo" --download "$work/in-process" 1 4 >"$work/in-process.log" ||
  { cat "$work/in-process.log"; echo "usb_download: the in-process download failed"; exit 1; }
"$usb" -- "$demo" --device usb --download "$work/usb" 1 4 --chunk 100000 >"$work/usb.log" 2>&1 ||
  { cat "$work/usb.log"; echo "usb_download: the download over USB failed"; exit 1; }
tail -n 1 "$work/usb.log"
(cd "$work/in-process" && sha256sum * | sort) >"$work/in-process.sums"
(cd "$work/usb" && sha256sum * | sort) >"$work/usb.sums"
diff "$work/in-process.sums" "$work/usb.sums" || { echo "usb_download: the files differ"; exit 1; }
echo "usb_download: $(wc -l <"$work/usb.sums") files over USB as in-process"
