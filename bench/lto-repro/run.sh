#!/usr/bin/env bash
# run.sh [workdir]: the smallest library that shows why the MinGW-w64 DLLs linked with
# link-time optimisation crashed under Wine on their first call, and the fix. It builds in
# workdir, or in a temporary directory that it removes afterwards.
#
# answer.c is compiled with -fvisibility=hidden (as the SDK's objects are) and exported
# only through answer.def. Linked with -flto, ld (binutils 2.40) tells GCC's LTO plugin
# that `answer` is referenced from IR only (PREVAILING_DEF_IRONLY, in the .res file that
# -save-temps keeps): it does not count the module definition file's export as a
# reference. GCC, free to drop a hidden symbol nothing references, drops it, and ld then
# writes the export for the placeholder it is left with, an absolute 0, instead of failing
# the link: the export's RVA is 0 - ImageBase, far outside the image, and the host's call
# through GetProcAddress jumps there. The DLL is wrong on disk (objdump shows it), so
# neither Wine nor our code at large is at fault; the toolchain is, and our hidden
# visibility exposes it. Either marking the function __declspec(dllexport) or naming it
# to ld with --require-defined (the SDK's fix, in camsdk_library_exports, since it covers
# every export of every library from the same list as the .def) makes the export good.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-}
[[ $work ]] || { work=$(mktemp -d); scratch=$work; }
mkdir -p "$work"
cd "$work"
cc=x86_64-w64-mingw32-gcc-posix
wine=("$here/../../cmake/wine-run.sh" "$work/wineprefix")
trap '"${wine[@]}" --stop; [[ -z ${scratch-} ]] || rm -rf "$scratch"' EXIT

"$cc" -O2 -o host.exe "$here/host.c"
cp "$here/answer.c" "$here/answer.def" .
variant() {  # variant <title> <extra flags...>
  local title=$1
  shift
  echo "== $title"
  rm -f answer.dll answer.dll.res
  "$cc" -O2 -fvisibility=hidden -shared -o answer.dll -save-temps answer.c answer.def "$@"
  [[ -f answer.dll.res ]] && echo "resolution ld gave the plugin: $(grep -o '[A-Z_]* answer$' answer.dll.res)"
  x86_64-w64-mingw32-objdump -p answer.dll |
    awk '/SizeOfImage/ {print "SizeOfImage " $2} /Export RVA/ {print "export RVA  " $5}'
  "${wine[@]}" host.exe 2>&1 | head -2 || true
}
variant "without link-time optimisation"
variant "with -flto: the export points outside the image" -flto
variant "with -flto and __declspec(dllexport)" -flto "-DANSWER_EXPORT=__declspec(dllexport)"
variant "with -flto and -Wl,--require-defined=answer" -flto -Wl,--require-defined=answer
