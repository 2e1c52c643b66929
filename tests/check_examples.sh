#!/bin/sh
# check_examples.sh <examples dir> <package root> <work dir> [<emulator...>]: builds the
# example hosts a package ships, from that package alone, and runs each; every one must
# exit 0 ("every call as documented").
#   - natively (no emulator): with CMake, find_package(camsdk) through CMAKE_PREFIX_PATH,
#     and once more with pkg-config (camsim.pc) and the compiler alone;
#   - for Windows (an emulator given): cross-built with CMake, camsdk_DIR pointing into
#     the package, and run through the emulator.
# Environment: CMAKE, CC (the build's C compiler), and for Windows TOOLCHAIN (the
# toolchain file).
set -eu
examples=$1 root=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
programs="settings_groups tag_lists file_listing consumer"

step() { echo "-- $*"; }
run() {  # run <program>: runs it, showing its output; fails when it does
  "$@" >"$work/run.log" 2>&1 || { cat "$work/run.log"; echo "FAILED: $*"; exit 1; }
  tail -n 1 "$work/run.log"
}

if [ $# -eq 0 ]; then
  step "CMake: find_package(camsdk) through CMAKE_PREFIX_PATH"
  "$CMAKE" -S "$examples" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_PREFIX_PATH="$root" -DCAMSDK_EXAMPLES_WERROR=ON >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
  "$CMAKE" --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
  for program in $programs; do run "$work/cmake/$program"; done

  step "pkg-config: camsim.pc"
  PKG_CONFIG_PATH=$(find "$root" -type d -name pkgconfig | head -n 1)
  export PKG_CONFIG_PATH
  libdir=$(pkg-config --variable=libdir camsdk)
  for program in $programs; do
    # shellcheck disable=SC2046
    "$CC" -Wall -Wextra -Werror $(pkg-config --cflags camsim) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" \
      "$examples/$program.c" -o "$work/$program" $(pkg-config --libs camsim) -ldl \
      -Wl,-rpath,"$libdir"
    run "$work/$program"
  done
else
  step "CMake: find_package(camsdk) through camsdk_DIR, cross-built for Windows"
  "$CMAKE" -S "$examples" -B "$work/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -Dcamsdk_DIR="$root/lib/cmake/camsdk" -DCAMSDK_EXAMPLES_WERROR=ON >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
  "$CMAKE" --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
  for program in $programs; do run "$@" "$work/cmake/$program.exe"; done
fi
echo "the examples of the package build from it alone and run as documented"
