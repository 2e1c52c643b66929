#!/bin/sh
# wine-run.sh <prefix> <program.exe> [arguments...]: runs a Windows program under Debian's
# wine64 in the throw-away WINEPREFIX <prefix>, with Wine's own messages off but for the
# loader's errors: a program whose DLL is missing says which (Wine's "err:module" lines on
# stderr) instead of exiting 53 without a word.
# wine-run.sh <prefix> --start: creates the prefix and starts its wineserver, which then
#   stays up between programs (a cold start costs about half a second per program).
# wine-run.sh <prefix> --stop: stops the prefix's wineserver and every program in it.
set -eu
case $1 in /*) WINEPREFIX=$1 ;; *) WINEPREFIX=$PWD/$1 ;; esac  # Wine wants it absolute
shift
WINEDEBUG=-all,err+module
export WINEPREFIX WINEDEBUG
wine=/usr/lib/wine/wine64            # Debian's loader; nothing named wine64 is on PATH
wineserver=/usr/lib/wine/wineserver64

# The first program in a new prefix creates it (a few seconds); what Wine says about that
# is not the program's output, so it goes nowhere. Programs started side by side in a new
# prefix (test discovery in a parallel build) take turns: one creates it, the others wait
# (two at once can leave a program failing without a word).
prepare() {
  [ -f "$WINEPREFIX/.update-timestamp" ] && return
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/.update-timestamp" ] || "$wine" wineboot.exe </dev/null >/dev/null 2>&1
  exec 9>&-
}

case ${1-} in
  --start)
    mkdir -p "$WINEPREFIX"
    "$wineserver" -w  # a server Wine started on its own (test discovery) ends first
    # This one lingers: it ends by itself 30 s after its last program, should --stop
    # never come. (It fails, harmlessly, when a server has started meanwhile.)
    "$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
    # Wine's own services start now, before the tests (tests that start them side by side
    # can wait half a minute), and a new prefix is created.
    "$wine" wineboot.exe </dev/null >/dev/null 2>&1
    ;;
  --stop)
    [ -d "$WINEPREFIX" ] || exit 0
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    ;;
  *)
    prepare
    exec "$wine" "$@" ;;
esac
