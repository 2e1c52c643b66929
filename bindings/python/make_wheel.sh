#!/usr/bin/env bash
# make_wheel.sh <platform> <python> <stage dir> <out dir> <package source dir> <file>...:
# builds the platform wheel camsdk-<version>-py3-none-<platform>.whl offline (Debian's
# python3-build, no isolation) from the package's sources with <file>... (the libraries
# and their layout file) and the examples (camsdk/examples/) copied into the package.
set -euo pipefail
platform=$1 python=$2 stage=$3 out=$4 source=$5
shift 5
rm -rf "$stage"
mkdir -p "$stage" "$out"
cp -r "$source/camsdk" "$source/pyproject.toml" "$source/setup.py" "$stage/"
cp -r "$source/examples" "$stage/camsdk/examples"  # the examples, inside the package
find "$stage" -name __pycache__ -prune -exec rm -rf {} +
for file in "$@"; do cp -L "$file" "$stage/camsdk/"; done
rm -f "$out"/camsdk-*-"$platform".whl
# -P: the build tree's own build/ folder must not shadow the build frontend.
cd "$stage"
CAMSDK_WHEEL_PLATFORM=$platform "$python" -P -m build --no-isolation --wheel --outdir "$out" . \
  >"$stage/build.log" 2>&1 || { cat "$stage/build.log"; exit 1; }
