#!/usr/bin/env bash
# demo.sh: builds the SDK and runs the demo host against the simulated camera.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh native
cmake --preset native >/dev/null
cmake --build --preset native --target camsdk_demo >/dev/null
exec build/native/bin/camsdk_demo "$@"
