#!/bin/sh
# check_exports_pe.sh <objdump> <library.dll> <symbol>...: from the DLL's PE headers, the
# library exports exactly the <symbol>s (by those plain names, nothing else, nothing by
# ordinal only), imports only from Windows system DLLs, and is marked for ASLR with a 64-bit
# address space (DYNAMIC_BASE, HIGH_ENTROPY_VA) and for DEP (NX_COMPAT).
# EXTRA_IMPORTS names further system DLLs a library may import (WS2_32.dll for those that
# use sockets).
set -eu
objdump=$1 library=$2
shift 2
symbol=$(printf '%s\n' "$@" | sort)
# ADVAPI32: the stack protector's support code seeds its canary with CryptGenRandom.
allowed="ADVAPI32.dll KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll ${EXTRA_IMPORTS:-}"
headers=$("$objdump" -p "$library")

# The exports: the entries of the export address table and the names pointing at them.
addresses=$(printf '%s\n' "$headers" |
  awk '/^Export Address Table -- /{on=1; next} on && /^$/{on=0} on && /\[ *[0-9]+\]/{n++} END{print n+0}')
names=$(printf '%s\n' "$headers" |
  awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^$/{on=0} on && /\[ *[0-9]+\]/{print $NF}' |
  sort)
imports=$(printf '%s\n' "$headers" | awk '/DLL Name:/{print $NF}')
characteristics=$(printf '%s\n' "$headers" | awk '$1 == "DllCharacteristics" {print $2}')

failed=0
fail() { echo "$library: $*"; failed=1; }

[ "$addresses" = $# ] && [ "$names" = "$symbol" ] ||
  fail "exports $addresses entries named: $(echo $names); expected exactly $(echo $symbol)"
for dll in $imports; do
  ok=0
  for a in $allowed; do
    [ "$(echo "$dll" | tr a-z A-Z)" = "$(echo "$a" | tr a-z A-Z)" ] && ok=1
  done
  [ $ok = 1 ] || fail "imports $dll, which is not one of: $allowed"
done
# HIGH_ENTROPY_VA 0x20, DYNAMIC_BASE 0x40, NX_COMPAT 0x100.
if [ -z "$characteristics" ] || [ $((0x$characteristics & 0x160)) -ne $((0x160)) ]; then
  fail "DllCharacteristics ${characteristics:-missing}: lacks some of 0x160"
fi

[ $failed = 0 ] || exit 1
echo "$library exports exactly $(echo $symbol), imports from $(echo $imports),"
echo "DllCharacteristics $characteristics"
