#!/bin/sh
# check_abi.sh <abidw> <abidiff> <library> <baseline> [--update]: compares the ABI of a
# built library (its exported function and every type reachable from it, read from its
# debug information by libabigail's abidw) with the baseline kept in abi/, and fails on
# any difference abidiff reports: a changed signature, record layout, member type or
# size, or an exported name removed or added. With --update it writes the baseline.
set -eu
abidw=$1 abidiff=$2 library=$3 baseline=$4
current=$(mktemp)
trap 'rm -f "$current"' EXIT
# The exported interface only, without the paths of this checkout.
"$abidw" --exported-interfaces-only --no-corpus-path --no-comp-dir-path --no-show-locs \
  --drop-undefined-syms "$library" | sed "s/ path='[^']*'//" >"$current"
if [ "${5-}" = --update ]; then
  cp "$current" "$baseline"
  echo "wrote $baseline"
  exit 0
fi
[ -f "$baseline" ] || { echo "no baseline $baseline (make it: cmake --build <build> --target abi_baseline)"; exit 1; }
status=0
"$abidiff" "$baseline" "$current" || status=$?
if [ $status != 0 ]; then
  echo "$(basename "$library"): its ABI differs from $(basename "$baseline") (abidiff status $status)."
  echo "A change that breaks the ABI needs a new MINOR version (MAJOR while it is not 0) and a new"
  echo "baseline: cmake --build <build> --target abi_baseline"
  exit 1
fi
echo "$(basename "$library"): the ABI of $(basename "$baseline")"
