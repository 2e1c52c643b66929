#!/usr/bin/env bash
# run_tests.sh <library dir> <work dir>: installs the package as a user would (pip, into
# a fresh venv of Debian's Python, offline) and runs its suite against the libraries of
# <library dir>. The package is copied into <work dir> first, so the build leaves the
# source tree as it was.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
libraries=$(cd "$1" && pwd)
work=$2
python=${CAMSDK_PYTHON:-/usr/bin/python3}

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
cp -r "$here/camsdk" "$here/pyproject.toml" "$here/setup.py" "$work/"
mkdir "$work/source" && mv "$work/camsdk" "$work/pyproject.toml" "$work/setup.py" "$work/source/"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index --no-build-isolation --disable-pip-version-check \
  "$work/source"

# The suite imports the installed package, not the sources: it runs from the work dir.
cd "$work"
export PYTHONDONTWRITEBYTECODE=1
CAMSDK_LIBRARY_DIR=$libraries CAMSDK_SOURCE_DIR=$(cd "$here/../.." && pwd) \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$here/tests"
