#!/bin/sh
# check_hardening.sh <library>: the library was built hardened, as read back from the
# binary itself: full RELRO with immediate binding, stack protector calls, and the build
# note every library carries (the compiler's own view of _FORTIFY_SOURCE and the stack
# protector level when it compiled the library).
set -eu
library=$1
fail() { echo "$library: $1"; exit 1; }
readelf -lW "$library" | grep -q GNU_RELRO || fail "no RELRO segment"
readelf -dW "$library" | grep -Eq '\((FLAGS|FLAGS_1)\).*\bNOW\b' || fail "not linked with immediate binding (-z now)"
nm -D --undefined-only "$library" | grep -q '__stack_chk_fail' || fail "no stack protector calls"
note=$(readelf -p .camsdk.build "$library" 2>/dev/null || true)
echo "$note" | grep -q '_FORTIFY_SOURCE=2' || fail "not built with _FORTIFY_SOURCE=2: $note"
echo "$note" | grep -q 'stack-protector=strong' || fail "not built with -fstack-protector-strong: $note"
echo "$library: full RELRO, BIND_NOW, stack protector strong, _FORTIFY_SOURCE=2"
