#!/usr/bin/env bash
# demo_over_usb.sh <camsim-usb> <camsdk_demo> [camsim-usb options...]: runs the demo on
# the simulated camera plugged in by camsim-usb (--device usb) and in-process, and checks
# that both print the same, line for line, apart from what only the in-process camera can
# show (its "camera ..." lines and the verdict) and the line that says the camera is open.
set -euo pipefail
plug=$1 demo=$2
shift 2
usb=$("$plug" "$@" -- "$demo" --device usb) || { echo "$usb"; echo "the demo over USB failed"; exit 1; }
local=$("$demo") || { echo "$local"; echo "the in-process demo failed"; exit 1; }
grep -q '^demo: opened usb (USB, session open)$' <<<"$usb" || { echo "$usb"; exit 1; }
grep -q '^demo: 10 operations run on the camera$' <<<"$usb" || { echo "$usb"; exit 1; }
# What both show: every line but the camera's own (and what is indented under them).
calls() {
  awk '/^demo: /{next} /^  camera/{skip=1; next} skip && /^    /{next} {skip=0; print}' | sed '/./,$!d'
}
if ! diff <(calls <<<"$local") <(calls <<<"$usb"); then
  echo "the demo over USB printed other calls or records than in-process"
  exit 1
fi
echo "the demo over USB: $(grep -c ' -> ' <<<"$usb") calls, as in-process"
