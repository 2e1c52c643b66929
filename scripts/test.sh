#!/usr/bin/env bash
# test.sh: builds the SDK and its tests and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh native
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native
