#!/bin/sh
# check_zip.sh <cpack> <build dir> <objdump> <expected list> <emulator...>: makes the
# Windows zip with CPack, lists it, and checks that
#   - it holds exactly the files of the list: nothing missing, nothing test-only (no
#     <Name>_seam library, no test allocator, no GoogleTest);
#   - each DLL's module definition file names that DLL and exactly the functions the DLL
#     exports, so that an import library made from it (lib /def) links;
#   - unpacked (into <build dir>/package/unpacked, where the other package tests take it),
#     its demo runs (through the emulator) with every operation as documented.
set -eu
cpack=$1 build=$2 objdump=$3 expected=$4
shift 4
out=$build/package
zip=$out/camsdk-0.0.0.4-win64.zip
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
[ -f "$zip" ] || { echo "cpack made no $zip:"; ls "$out"; exit 1; }

failed=0
fail() { echo "$*"; failed=1; }

unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$out/listing.txt"
grep -v '^#' "$expected" | LC_ALL=C sort >"$out/expected.txt"
echo "$zip:"
unzip -l "$zip" | sed 's/^/  /'
if ! diff -u "$out/expected.txt" "$out/listing.txt" >"$out/listing.diff"; then
  fail "the zip's files differ from $expected (- missing, + unexpected):"
  tail -n +3 "$out/listing.diff" | grep '^[-+]'
fi
if grep -Ei '_seam|test|gtest|gmock' "$out/listing.txt"; then
  fail "the zip holds test-only files (above)"
fi

exported() {  # the names in a DLL's export table
  "$objdump" -p "$1" |
    awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^$/{on=0} on && /\[ *[0-9]+\]/{print $NF}' |
    LC_ALL=C sort
}
unzip -q "$zip" -d "$out/unpacked"
root=$out/unpacked/camsdk-0.0.0.4-win64
for dll in "$root"/bin/*.dll; do
  name=$(basename "$dll" .dll)
  def=$root/lib/$name.def
  [ -f "$def" ] || { fail "$name.dll has no lib/$name.def"; continue; }
  library=$(awk '$1 == "LIBRARY" {print $2}' "$def")
  listed=$(awk 'names && NF {print $1} $1 == "EXPORTS" {names = 1}' "$def" | LC_ALL=C sort)
  [ "$library" = "$name" ] || fail "$name.def names the library '$library'"
  [ "$listed" = "$(exported "$dll")" ] ||
    fail "$name.def lists $(echo $listed), the DLL exports $(echo $(exported "$dll"))"
done

if "$@" "$root/bin/camsdk_demo.exe" >"$out/demo.log" 2>&1 &&
   grep -q 'every operation behaved as documented' "$out/demo.log"; then
  echo "the unpacked demo: $(grep 'every operation' "$out/demo.log")"
else
  cat "$out/demo.log"
  fail "the demo of the unpacked zip did not run as documented"
fi

[ $failed = 0 ] || exit 1
echo "the zip holds exactly the files of $(basename "$expected"); every .def matches its DLL"
