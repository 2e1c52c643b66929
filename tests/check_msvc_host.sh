#!/bin/sh
# check_msvc_host.sh <clang> <lld-link> <package root> <work dir> <emulator...>: builds
# tests/msvc/host.c as an MSVC-toolchain host of the package (clang for
# x86_64-pc-windows-msvc; lld-link against the package's <Name>.lib import libraries, no
# MSVC runtime) and runs it, beside the DLLs it imports, through the emulator.
set -eu
clang=$1 lld_link=$2 root=$3 work=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
"$clang" --target=x86_64-pc-windows-msvc -ffreestanding -O1 -Wall -Wextra -Werror \
  -I"$here/msvc/include" -I"$root/include" -c "$here/msvc/host.c" -o "$work/host.obj"
"$lld_link" -nologo -nodefaultlib -entry:HostMain -subsystem:console -out:"$work/host.exe" \
  "$work/host.obj" "$root/lib/NEXAL_SnapCommand.lib" "$root/lib/NEXAL_GetCamDataGrp1.lib" \
  "$root/lib/camsim.lib"
cp "$root/bin/NEXAL_SnapCommand.dll" "$root/bin/NEXAL_GetCamDataGrp1.dll" "$root/bin/camsim.dll" "$work/"
status=0
"$@" "$work/host.exe" || status=$?
if [ "$status" != 0 ]; then
  echo "the MSVC-toolchain host failed: exit code $status (the bits of host.c's failed checks)"
  exit 1
fi
echo "an lld-link host linked through NEXAL_SnapCommand.lib, NEXAL_GetCamDataGrp1.lib and camsim.lib runs"
