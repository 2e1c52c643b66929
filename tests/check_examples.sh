#!/bin/sh
# check_examples.sh <examples dir> <package root> <work dir> [<emulator...>]: builds the
# example hosts a package ships, from that package alone, and runs each; every one must
# exit 0 ("every call as documented"), but wia_camera, which finds no WIA camera under
# Wine and says so with its exit status 2. The package's camsim-server must run too.
#   - natively (no emulator): with CMake, find_package(camsdk) through CMAKE_PREFIX_PATH,
#     and once more with pkg-config (camsim.pc, camptpip.pc) and the compiler alone;
#   - for Windows (an emulator given): cross-built with CMake, camsdk_DIR pointing into
#     the package, and run through the emulator.
# usb_camera, built where the package has the USB transport, runs with the simulated
# camera plugged in by CAMSIM_USB (the build's camsim-server's USB twin, camsim-usb).
# Environment: CMAKE, CC (the build's C compiler), CAMSIM_USB where the package has
# camusb, and for Windows TOOLCHAIN (the toolchain file).
set -eu
examples=$1 root=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
programs="settings_groups tag_lists file_listing consumer ptpip_camera"

step() { echo "-- $*"; }
run() {  # run <program>: runs it, showing its output; fails when it does
  "$@" >"$work/run.log" 2>&1 || { cat "$work/run.log"; echo "FAILED: $*"; exit 1; }
  tail -n 1 "$work/run.log"
}
run_status() {  # run_status <status> <regex> <program...>: exits with <status>, says <regex>
  want=$1 says=$2
  shift 2
  status=0
  "$@" >"$work/run.log" 2>&1 || status=$?
  [ "$status" = "$want" ] && grep -q "$says" "$work/run.log" ||
    { cat "$work/run.log"; echo "FAILED (exit status $status, not $want): $*"; exit 1; }
  grep "$says" "$work/run.log"
}

if [ $# -eq 0 ]; then
  step "CMake: find_package(camsdk) through CMAKE_PREFIX_PATH"
  "$CMAKE" -S "$examples" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_PREFIX_PATH="$root" -DCAMSDK_EXAMPLES_WERROR=ON >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
  "$CMAKE" --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
  for program in $programs; do run "$work/cmake/$program"; done
  usb=
  if [ -x "$work/cmake/usb_camera" ]; then
    usb=usb_camera
    run "${CAMSIM_USB:?the package has camusb: CAMSIM_USB names camsim-usb}" -- "$work/cmake/usb_camera"
  fi

  step "pkg-config: camsim.pc"
  PKG_CONFIG_PATH=$(find "$root" -type d -name pkgconfig | head -n 1)
  export PKG_CONFIG_PATH
  libdir=$(pkg-config --variable=libdir camsdk)
  for program in $programs; do
    # shellcheck disable=SC2046
    "$CC" -Wall -Wextra -Werror $(pkg-config --cflags camsim camptpip) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" \
      "$examples/$program.c" -o "$work/$program" $(pkg-config --libs camsim camptpip) -ldl \
      -Wl,-rpath,"$libdir"
    run "$work/$program"
  done
  if [ -n "$usb" ]; then
    # shellcheck disable=SC2046
    "$CC" -Wall -Wextra -Werror $(pkg-config --cflags camsim camusb) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" \
      "$examples/usb_camera.c" -o "$work/usb_camera" $(pkg-config --libs camsim camusb) -ldl \
      -Wl,-rpath,"$libdir"
    run "$CAMSIM_USB" -- "$work/usb_camera"
  fi

  step "the package's camsim-server"
  run_status 0 "usage: camsim-server" "$root/bin/camsim-server" --help
else
  step "CMake: find_package(camsdk) through camsdk_DIR, cross-built for Windows"
  "$CMAKE" -S "$examples" -B "$work/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -Dcamsdk_DIR="$root/lib/cmake/camsdk" -DCAMSDK_EXAMPLES_WERROR=ON >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
  "$CMAKE" --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
  for program in $programs; do run "$@" "$work/cmake/$program.exe"; done
  run_status 2 "no camera opened: 0x80004001 at step 3" "$@" "$work/cmake/wia_camera.exe"

  step "the package's camsim-server"
  run_status 0 "usage: camsim-server" "$@" "$root/bin/camsim-server.exe" --help
fi
echo "the examples of the package build from it alone and run as documented"
