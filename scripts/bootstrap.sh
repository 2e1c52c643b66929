#!/usr/bin/env bash
# bootstrap.sh [native] [windows] ...: installs, from Debian's packages, whatever the named
# builds need and this machine lacks. Safe to run again: it installs nothing present.
set -euo pipefail

need=()
want() {  # want <package> <file or command that shows it is installed>
  if [[ $2 == /* ]]; then [[ -e $2 ]] || need+=("$1"); else command -v "$2" >/dev/null || need+=("$1"); fi
}

for build in "${@:-native}"; do
  case $build in
    native)
      want cmake cmake; want g++ g++; want ninja-build ninja; want binutils nm
      want googletest /usr/src/googletest/CMakeLists.txt ;;
    sanitizers)
      want clang clang; want libclang-rt-14-dev /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
      want valgrind valgrind ;;
    bench)
      want libbenchmark-dev /usr/include/benchmark/benchmark.h ;;
    *) echo "bootstrap.sh: unknown build '$build'" >&2; exit 2 ;;
  esac
done

if ((${#need[@]})); then
  sudo=(); [[ $(id -u) == 0 ]] || sudo=(sudo)
  echo "bootstrap: installing ${need[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
