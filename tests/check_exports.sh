#!/bin/sh
# check_exports.sh <library> <symbol>: the library's only defined dynamic symbol is <symbol>.
set -eu
library=$1 symbol=$2
symbols=$(nm -D --defined-only "$library" | awk '{print $NF}')
if [ "$symbols" != "$symbol" ]; then
  echo "$library exports:"; echo "$symbols"; echo "expected exactly: $symbol"
  exit 1
fi
echo "$library exports exactly $symbol"
