#!/usr/bin/env bash
# demo.sh [--windows | --over ptpip | --over usb] [DEMO OPTIONS...]: builds the SDK and
# runs the demo host against the simulated camera:
#   (nothing)      in-process
#   --windows      the Windows build of both, under Wine
#   --over ptpip   served by camsim-server on a free port of 127.0.0.1, which this script
#                  starts, waits for and stops; the demo connects to it over PTP/IP
#   --over usb     plugged in as a USB device by camsim-usb (umockdev; Linux)
# Any number of runs may go at once and in any order: nothing here takes a fixed port or
# writes into the source tree outside build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
if [[ ${1-} == --windows ]]; then
  shift
  scripts/bootstrap.sh windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target camsdk_demo >/dev/null
  prefix=$PWD/build/windows/wineprefix
  trap 'cmake/wine-run.sh "$prefix" --stop' EXIT
  cmake/wine-run.sh "$prefix" build/windows/bin/camsdk_demo.exe "$@"
  exit
fi
over=
if [[ ${1-} == --over ]]; then
  over=${2-}
  [[ $over == ptpip || $over == usb ]] || { echo "demo.sh: --over ptpip or --over usb" >&2; exit 2; }
  shift 2
fi
scripts/bootstrap.sh native usb
build() {  # build TARGET...: one build at a time, however many runs go at once
  mkdir -p build
  { flock 9 && cmake --preset native >/dev/null && cmake --build --preset native --target "$@" >/dev/null
  } 9>build/.demo.lock
}
bin=build/native/bin
case $over in
  "")
    build camsdk_demo
    exec "$bin/camsdk_demo" "$@" ;;
  usb)
    build camsdk_demo camsim-usb
    exec "$bin/camsim-usb" -- "$bin/camsdk_demo" --device usb "$@" ;;
  ptpip)
    build camsdk_demo camsim-server
    said=$(mktemp)
    "$bin/camsim-server" --listen 127.0.0.1:0 >"$said" &
    server=$!
    trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$said"' EXIT
    # It says "camsim-server: listening on 127.0.0.1:N" once it listens.
    port=
    for _ in $(seq 200); do
      port=$(sed -n 's/^camsim-server: listening on .*:\([0-9]*\)$/\1/p' "$said")
      [[ -n $port ]] && break
      kill -0 "$server" 2>/dev/null || { echo "demo.sh: camsim-server did not start" >&2; exit 1; }
      sleep 0.05
    done
    [[ -n $port ]] || { echo "demo.sh: camsim-server did not listen within 10 s" >&2; exit 1; }
    status=0
    "$bin/camsdk_demo" --device "ptpip://127.0.0.1:$port" "$@" || status=$?
    exit $status ;;
esac
