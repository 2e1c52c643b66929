#!/usr/bin/env bash
# check_nuget.sh <nupkg> <nuget> <mcs> <mono> <example.cs> <operations.txt> <work dir>
#                <DllVersions.cs>:
# the NuGet package as a consumer takes it. Its files are the standard layout
# (lib/net45/Camsdk.dll and Camsdk.xml, runtimes/<rid>/native with every library of the
# operation list, camsim, camptpip and camptp, on linux-x64 camusb, and the layout file);
# a consumer installs it from a local folder feed with nuget install (offline: the folder
# is the only source, and where unshare can take the network away it runs without one),
# builds the example against the package's assembly and runs it under Mono with nothing
# set: the binding finds its libraries in the package's runtimes/linux-x64/native. Each
# class's native entry is called from there (EveryEntry.cs, beside DllVersions.cs), and
# Camsdk.dll carries the package's version. Camsdk.dll copied beside an exe alone fails
# with where it looked and what to set. And the binding's check of a Windows DLL's
# version takes the package's DLLs and refuses one of another version.
set -euo pipefail
nupkg=$1 nuget=$2 mcs=$3 mono=$4 example=$5 operations=$6 work=$7 versions=$8
rm -rf "$work"
mkdir -p "$work/feed" "$work/home"
work=$(cd "$work" && pwd)
cp "$nupkg" "$work/feed/"

listing=$(unzip -Z1 "$nupkg")
missing=0
expect() { grep -qx "$1" <<<"$listing" || { echo "the package lacks $1"; missing=1; }; }
expect lib/net45/Camsdk.dll
expect lib/net45/Camsdk.xml
for rid in linux-x64 win-x64; do expect "runtimes/$rid/native/camsdk_layout.json"; done
for name in $(awk '/^NEXAL_/ {print $1}' "$operations") camsim camptpip camptp; do
  expect "runtimes/linux-x64/native/lib$name.so.0.0"
  expect "runtimes/win-x64/native/$name.dll"
done
expect runtimes/linux-x64/native/libcamusb.so.0.0  # the USB transport is Linux's
((missing == 0)) || exit 1
echo "the package holds the assembly, its documentation and both runtimes' libraries"

# Nothing may reach past this machine: no network at all where that can be had.
offline=()
unshare -rn true 2>/dev/null && offline=(unshare -rn)
cd "$work"
HOME=$work/home "${offline[@]}" "$nuget" install Camsdk -Source "$work/feed" \
  -OutputDirectory packages -NonInteractive -NoCache >install.log 2>&1 ||
  { cat install.log; exit 1; }
lib=$(echo "$work"/packages/Camsdk.*/lib/net45)
"$mcs" -nologo -warnaserror+ -out:ListFiles.exe -r:"$lib/Camsdk.dll" "$example"
unset CAMSDK_LIBRARY_DIR
MONO_PATH=$lib "$mono" ListFiles.exe >listed.txt
grep -qx "MOV CAM_0002.MOV 412090368" listed.txt || { echo "the consumer listed:"; cat listed.txt; exit 1; }
echo "a consumer installed the package from a folder and listed the simulated camera's files"

version=$(basename "$nupkg" .nupkg)
version=${version#Camsdk.}
"$mcs" -nologo -warnaserror+ -out:camsdk_every_entry.exe -r:"$lib/Camsdk.dll" \
  "$(dirname "$versions")/EveryEntry.cs"
MONO_PATH=$lib "$mono" camsdk_every_entry.exe "$version"
echo "each class's native entry called from the installed package; Camsdk.dll is $version"

# Camsdk.dll copied beside an exe without the package's runtimes: the error says where
# the binding looked and what to set.
mkdir -p beside
cp "$lib/Camsdk.dll" ListFiles.exe beside/
if (cd beside && "$mono" ListFiles.exe >said.txt 2>&1); then
  echo "a consumer without the native libraries listed files"; exit 1
fi
grep -q "CAMSDK_LIBRARY_DIR" beside/said.txt && grep -q "runtimes/linux-x64/native" beside/said.txt ||
  { echo "the missing libraries' error gives no hint:"; cat beside/said.txt; exit 1; }
echo "Camsdk.dll alone beside an exe says where it looked and what to set"

"$mcs" -nologo -warnaserror+ -out:camsdk_dll_versions.exe -r:"$lib/Camsdk.dll" "$versions"
MONO_PATH=$lib "$mono" camsdk_dll_versions.exe "$lib/../../runtimes/win-x64/native" "$work/versions"
