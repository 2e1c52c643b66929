#!/bin/sh
# check_examples.sh <examples dir> <package root> <work dir> [<emulator...>]: builds the
# example hosts a package ships, from that package alone, and runs each; every one must
# exit 0 ("every call as documented"; tether: "a picture downloaded", into a folder of the
# work dir), but wia_camera, which finds no WIA camera under
# Wine and says so with its exit status 2. The package's camsim-server must run too.
#   - natively (no emulator): with CMake, find_package(camsdk) through CMAKE_PREFIX_PATH,
#     and once more with pkg-config (camsim.pc, camptpip.pc, camptp.pc) and the compiler
#     alone, the loader told where the libraries are as the package's README says (rpath);
#   - for Windows (an emulator given): cross-built with CMake and the toolchain file the
#     package ships, camsdk_DIR pointing into the package, and run through the emulator.
# usb_camera, built where the package has the USB transport, runs with the simulated
# camera plugged in by the package's own camsim-usb.
# Environment: CMAKE, CC (the build's C compiler).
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
  mkdir -p "$work/shots"
  run "$work/cmake/tether" "$work/shots"
  usb=
  if [ -x "$work/cmake/usb_camera" ]; then
    usb=usb_camera
    [ -x "$root/bin/camsim-usb" ] || { echo "FAILED: the package has camusb but no bin/camsim-usb"; exit 1; }
    run "$root/bin/camsim-usb" -- "$work/cmake/usb_camera"
  fi

  step "pkg-config: camsim.pc, camptpip.pc, camptp.pc"
  PKG_CONFIG_PATH=$(find "$root" -type d -name pkgconfig | head -n 1)
  export PKG_CONFIG_PATH
  libdir=$(pkg-config --variable=libdir camsdk)
  for program in $programs; do
    # shellcheck disable=SC2046
    "$CC" -Wall -Wextra -Werror $(pkg-config --cflags camsim camptpip camptp) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" \
      "$examples/$program.c" -o "$work/$program" $(pkg-config --libs camsim camptpip camptp) -ldl \
      -Wl,-rpath,"$libdir"
    run "$work/$program"
  done
  # shellcheck disable=SC2046
  "$CC" -Wall -Wextra -Werror $(pkg-config --cflags camsim camptpip camptp) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" \
    "$examples/tether.c" -o "$work/tether" $(pkg-config --libs camsim camptpip camptp) -ldl \
    -Wl,-rpath,"$libdir"
  rm -rf "$work/shots" && mkdir -p "$work/shots"
  run "$work/tether" "$work/shots"
  # Without the rpath the loader is told where the libraries are, as the README says.
  # shellcheck disable=SC2046
  "$CC" $(pkg-config --cflags camsim) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" "$examples/consumer.c" \
    -o "$work/consumer-no-rpath" $(pkg-config --libs camsim) -ldl
  LD_LIBRARY_PATH=$libdir run "$work/consumer-no-rpath"
  if [ -n "$usb" ]; then
    # shellcheck disable=SC2046
    "$CC" -Wall -Wextra -Werror $(pkg-config --cflags camsim camusb) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" \
      "$examples/usb_camera.c" -o "$work/usb_camera" $(pkg-config --libs camsim camusb) -ldl \
      -Wl,-rpath,"$libdir"
    run "$root/bin/camsim-usb" -- "$work/usb_camera"
  fi

  step "the layout facts beside the libraries"
  [ -f "$libdir/camsdk_layout.json" ] || { echo "FAILED: no camsdk_layout.json in $libdir"; exit 1; }

  step "the package's camsim-server"
  run_status 0 "usage: camsim-server" "$root/bin/camsim-server" --help
else
  step "CMake: find_package(camsdk) through camsdk_DIR, cross-built for Windows"
  "$CMAKE" -S "$examples" -B "$work/cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/lib/cmake/camsdk/camsdk-toolchain-mingw64.cmake" \
    -Dcamsdk_DIR="$root/lib/cmake/camsdk" -DCAMSDK_EXAMPLES_WERROR=ON >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
  "$CMAKE" --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
  for program in $programs; do run "$@" "$work/cmake/$program.exe"; done
  mkdir -p "$work/shots"
  run "$@" "$work/cmake/tether.exe" "$work/shots"
  run_status 2 "no camera opened: 0x80004001 at step 3" "$@" "$work/cmake/wia_camera.exe"

  step "the package's camsim-server"
  run_status 0 "usage: camsim-server" "$@" "$root/bin/camsim-server.exe" --help

  step "the layout facts beside the DLLs"
  [ -f "$root/bin/camsdk_layout.json" ] || { echo "FAILED: no camsdk_layout.json in bin/"; exit 1; }
fi
echo "the examples of the package build from it alone and run as documented"
