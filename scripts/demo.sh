#!/usr/bin/env bash
# demo.sh [--windows]: builds the SDK and runs the demo host against the simulated camera;
# with --windows, the Windows build of both, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
if [[ ${1-} == --windows ]]; then
  shift
  scripts/bootstrap.sh windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target camsdk_demo >/dev/null
  prefix=$PWD/build/windows/wineprefix
  trap 'cmake/wine-run.sh "$prefix" --stop' EXIT
  cmake/wine-run.sh "$prefix" build/windows/bin/camsdk_demo.exe "$@"
  exit
fi
scripts/bootstrap.sh native usb
cmake --preset native >/dev/null
cmake --build --preset native --target camsdk_demo >/dev/null
exec build/native/bin/camsdk_demo "$@"
