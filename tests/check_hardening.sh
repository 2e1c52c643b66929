#!/bin/sh
# The hardening a library really has, read from the built file, not from what the compiler
# was told:
#
# check_hardening.sh <library.so> [<checked function>...]
#   full RELRO with immediate binding; stack protector canaries (calls to
#   __stack_chk_fail); and each named fortified function (e.g. __memcpy_chk) imported:
#   _FORTIFY_SOURCE replaced a copy whose destination size the compiler could see with its
#   checked form. Libraries whose every copy writes into memory the host hands in by
#   pointer name none: no compiler can see those sizes (the bounded writer checks them).
# check_hardening.sh --pe <objdump> <library.dll>
#   stack protector canaries: the library's own functions that call __stack_chk_fail,
#   with libssp linked in statically (no import of it); libssp's own caller of it,
#   __stack_chk_fail_local, is not one of them.
# Every property is checked and every missing one reported.
set -eu
failed=0
fail() { echo "$library: $*"; failed=1; }

if [ "$1" = --pe ]; then
  objdump=$2 library=$3
  # The library's functions that call the canary check (the build keeps its symbols);
  # libssp's __stack_chk_* functions are its support code, not protected functions.
  protected=$("$objdump" -d "$library" |
    awk '/^[0-9a-f]+ <.*>:$/{f=$2} /call.*<__stack_chk_fail>/ && f !~ /^<__stack_chk_/{print f}' |
    sort -u | wc -l)
  [ "$protected" -gt 0 ] || fail "no stack protector: no function calls __stack_chk_fail"
  "$objdump" -p "$library" | grep -qi 'DLL Name: .*ssp' && fail "imports libssp instead of linking it in"
  [ $failed = 0 ] || exit 1
  echo "$library: stack protector in $protected functions (libssp linked in)"
  exit 0
fi

library=$1
shift
readelf -lW "$library" | grep -q GNU_RELRO || fail "no RELRO segment"
readelf -dW "$library" | grep -Eq '\((FLAGS|FLAGS_1)\).*\bNOW\b' ||
  fail "not linked with immediate binding (-z now)"
imports=$(nm -D --undefined-only "$library" | awk '{print $NF}' | sed 's/@.*//')
echo "$imports" | grep -qx '__stack_chk_fail' || fail "no stack protector: no call to __stack_chk_fail"
for checked in "$@"; do
  echo "$imports" | grep -qx "$checked" || fail "not fortified: does not import $checked"
done
[ $failed = 0 ] || exit 1
copies=$(echo "$imports" | grep -E '^(mem|str)[a-z]*$|^__[a-z]+_chk$' | grep -vx __stack_chk_fail |
  tr '\n' ' ')
echo "$library: full RELRO, BIND_NOW, stack protector; copy and fill calls: ${copies:-none}"
