#!/bin/sh
# check_exports.sh <library> <symbol>...: the library's defined dynamic symbols are exactly
# the <symbol>s.
set -eu
library=$1
shift
symbol=$(printf '%s\n' "$@" | sort)
symbols=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
if [ "$symbols" != "$symbol" ]; then
  echo "$library exports:"; echo "$symbols"; echo "expected exactly: $symbol"
  exit 1
fi
echo "$library exports exactly" $symbol
