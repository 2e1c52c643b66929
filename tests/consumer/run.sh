#!/bin/sh
# run.sh <build dir> [<emulator...>]: installs the build into <build dir>/consumer/install
# and builds and runs the consumer against that tree alone, as a host of the package:
#   - with CMake, find_package(camsdk 0.0.0.4 CONFIG);
#   - natively, also with pkg-config (camsim.pc);
#   - for Windows (when an emulator is given), also against an import library made from
#     camsim.def, as MSVC's lib /def makes one.
# Environment: CMAKE, CC (the build's C compiler), and for Windows TOOLCHAIN (the
# toolchain file) and DLLTOOL.
set -eu
build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$build/consumer
install=$root/install
rm -rf "$root"
mkdir -p "$root"
"$CMAKE" --install "$build" --prefix "$install" >"$root/install.log"

step() { echo "-- $*"; }
if [ $# -eq 0 ]; then
  step "CMake: find_package(camsdk) through CMAKE_PREFIX_PATH"
  "$CMAKE" -S "$here" -B "$root/cmake" -G Ninja -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_PREFIX_PATH="$install" >"$root/configure.log"
  "$CMAKE" --build "$root/cmake" >"$root/build.log"
  "$root/cmake/camsdk_consumer"

  step "pkg-config: camsim.pc"
  PKG_CONFIG_PATH=$install/lib/pkgconfig
  export PKG_CONFIG_PATH
  libdir=$(pkg-config --variable=libdir camsdk)
  # shellcheck disable=SC2046
  "$CC" -Wall -Wextra -Werror $(pkg-config --cflags camsim) -DCAMSDK_LIBRARY_DIR="\"$libdir/\"" \
    "$here/consumer.c" -o "$root/consumer_pkgconfig" $(pkg-config --libs camsim) \
    -Wl,-rpath,"$libdir"
  "$root/consumer_pkgconfig"
else
  step "CMake: find_package(camsdk) through camsdk_DIR, cross-built for Windows"
  "$CMAKE" -S "$here" -B "$root/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -Dcamsdk_DIR="$install/lib/cmake/camsdk" >"$root/configure.log"
  "$CMAKE" --build "$root/cmake" >"$root/build.log"
  "$@" "$root/cmake/camsdk_consumer.exe"

  step "an import library made from camsim.def"
  def=$root/def
  mkdir -p "$def"
  "$DLLTOOL" --input-def "$install/lib/camsim.def" --dllname camsim.dll --output-lib "$def/camsim.lib"
  cp "$install/bin/camsim.dll" "$install/bin/NEXAL_SnapCommand.dll" "$install/bin/NEXAL_ConfigAPI.dll" "$def/"
  "$CC" -Wall -Wextra -Werror -I"$install/include" "$here/consumer.c" "$def/camsim.lib" -lole32 \
    -o "$def/consumer.exe"
  "$@" "$def/consumer.exe"
fi
