#!/usr/bin/env bash
# bootstrap.sh [native] [windows] [sanitizers] [bench] [capture] [usb] ...: installs, from Debian's packages, whatever the named
# builds need and this machine lacks. Safe to run again: it installs nothing present.
set -euo pipefail

need=()
want() {  # want <package> <file or command that shows it is installed>
  if [[ $2 == /* ]]; then [[ -e $2 ]] || need+=("$1"); else command -v "$2" >/dev/null || need+=("$1"); fi
}

tools() {  # what every build needs to configure and build the suite
  want cmake cmake; want ninja-build ninja; want googletest /usr/src/googletest/CMakeLists.txt
}

for build in "${@:-native}"; do
  case $build in
    native)
      # pkg-config for the examples built from the installed package; libabigail's
      # abidw and abidiff for the check of the libraries' ABI against abi/.
      tools; want g++ g++; want binutils nm; want pkgconf pkg-config
      want abigail-tools abidiff
      want libssl-dev /usr/include/openssl/evp.h  # the demo's SHA-256 (libcrypto)
      # The language bindings' suites: Debian's own Python with venv, setuptools, wheel and
      # pytest (the package registry is not reachable), and Mono's C# compiler and runtime.
      want python3 /usr/bin/python3; want python3-venv /usr/lib/python3.11/ensurepip/__init__.py
      want python3-setuptools /usr/lib/python3/dist-packages/setuptools/__init__.py
      want python3-wheel /usr/lib/python3/dist-packages/wheel/__init__.py
      want python3-pytest /usr/lib/python3/dist-packages/pytest/__init__.py
      want python3-build /usr/lib/python3/dist-packages/build/__init__.py  # the wheels
      want mypy mypy  # the Python package's type hints, checked with --strict
      want mono-mcs mcs; want mono-runtime mono
      # Discovery's outside peer: an independent multicast DNS advertiser and browser.
      want python3-zeroconf /usr/lib/python3/dist-packages/zeroconf/__init__.py
      want nuget nuget  # the C# binding's NuGet package, and its consumer's install
      # exFAT through FUSE: the downloads' tests on a file system without hard links.
      want exfatprogs mkfs.exfat; want exfat-fuse mount.exfat-fuse ;;
    windows)
      # MinGW-w64 with the posix threads model; its binutils bring windres and objdump.
      # wine64 puts its loader and wineserver in /usr/lib/wine (nothing on PATH).
      tools
      want g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
      want binutils-mingw-w64-x86-64 x86_64-w64-mingw32-windres
      want wine64 /usr/lib/wine/wine64; want wine64 /usr/lib/wine/wineserver64
      want unzip unzip  # the check of the zip
      # The package's MSVC import libraries (llvm-dlltool) and the host that links them
      # with the MSVC toolchain's conventions (clang, lld-link).
      want llvm llvm-dlltool; want lld lld-link; want clang clang ;;
    sanitizers)
      # clang with its sanitizer and libFuzzer runtimes, and valgrind.
      tools; want libssl-dev /usr/include/openssl/evp.h
      want clang clang; want libclang-rt-14-dev /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
      want valgrind valgrind ;;
    coverage)
      want llvm-14 /usr/lib/llvm-14/bin/llvm-cov ;;  # llvm-cov and llvm-profdata
    bench)
      # valgrind: callgrind counts the benchmarks' instructions.
      want libbenchmark-dev /usr/include/benchmark/benchmark.h; want valgrind valgrind ;;
    usb)
      # The USB transport: libusb with its pkg-config file; its test bench plugs the
      # simulated camera in through umockdev's preload (its C library and wrapper).
      want pkgconf pkg-config; want libusb-1.0-0-dev /usr/include/libusb-1.0/libusb.h
      want umockdev umockdev-wrapper; want libumockdev-dev /usr/include/umockdev-1.0/umockdev.h
      want gir1.2-umockdev-1.0 /usr/lib/x86_64-linux-gnu/girepository-1.0/UMockdev-1.0.typelib ;;
    capture)
      # tshark and dumpcap: Wireshark's PTP/IP dissector checks the transport's bytes.
      want tshark tshark; want wireshark-common dumpcap ;;
    *) echo "bootstrap.sh: unknown build '$build'" >&2; exit 2 ;;
  esac
done

if ((${#need[@]})); then
  mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
  sudo=(); [[ $(id -u) == 0 ]] || sudo=(sudo)
  echo "bootstrap: installing ${need[*]}"
  # Another install may hold the package lock (parallel builds on one machine): wait for it.
  wait_lock=(-o DPkg::Lock::Timeout=600)
  # wireshark-common asks whether non-root users may capture: no, and without asking.
  if printf '%s\n' "${need[@]}" | grep -qx -e tshark -e wireshark-common; then
    echo "wireshark-common wireshark-common/install-setuid boolean false" |
      "${sudo[@]}" debconf-set-selections
  fi
  "${sudo[@]}" apt-get "${wait_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_lock[@]}" install -y -qq \
    --no-install-recommends "${need[@]}" >/dev/null
fi
