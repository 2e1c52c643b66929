#!/usr/bin/env bash
# check_wheel.sh <wheel> <python> <work dir>: installs the wheel as a user would, into a
# fresh venv of Debian's Python, offline, and runs the five-line example with nothing
# set (no library directory, no layout file named): the package finds its libraries and
# checks its layout file inside itself. Then the installed package refuses a layout file
# that differs from its records and a library of another ABI version, by name.
set -euo pipefail
wheel=$1 python=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$python" -m venv venv
venv/bin/pip install --quiet --no-index --disable-pip-version-check "$wheel"
unset CAMSDK_LIBRARY_DIR CAMSDK_LAYOUT
# The example the wheel carries, as it is.
venv/bin/python -P "$(venv/bin/python -P -c 'import camsdk, os; print(os.path.dirname(camsdk.__file__))')/examples/list_files.py" >listed.txt
grep -qx "MOV CAM_0002.MOV 412090368" listed.txt || { echo "the example listed:"; cat listed.txt; exit 1; }
echo "the installed wheel's example lists the simulated camera's files"
# An example written for the earlier bytes fields still runs.
venv/bin/python -P -c '
import camsdk
with camsdk.SimCamera() as sim:
    for f in camsdk.Camera(sim).get_movie_file_info().files:
        print(f.type_tag.decode(), f.name.decode(), f.value64)' >old_fields.txt
# (Read from a file: grep -q may stop reading early, and the writer's broken pipe would
# fail the step under pipefail.)
grep -qx "MOV CAM_0002.MOV 412090368" old_fields.txt || { cat old_fields.txt; exit 1; }

package=$(venv/bin/python -P -c 'import camsdk, os; print(os.path.dirname(camsdk.__file__))')
# Every library the wheel carries loads from it by the name the package asks for.
venv/bin/python -P -c '
import pathlib, camsdk
from camsdk import _libraries
here = pathlib.Path(camsdk.__file__).parent
names = sorted(p.name[3:-len(".so.0.0")] for p in here.glob("lib*.so.0.0"))
for name in names:
    _libraries.load(here, name)
print("the wheel'"'"'s libraries load:", " ".join(names))'

refused() {  # refused <exception name>: importing the package raises it
  if venv/bin/python -P -c 'import camsdk' 2>err.txt; then
    echo "the import took what it must refuse"; exit 1
  fi
  grep -q "$1" err.txt || { cat err.txt; exit 1; }
  echo "refused: $(tail -1 err.txt | cut -c1-160)"
}
cp "$package/camsdk_layout.json" layout.json
sed 's/"size": 80,/"size": 88,/' layout.json >"$package/camsdk_layout.json"
refused LayoutMismatch
cp layout.json "$package/camsdk_layout.json"
mv "$package/libNEXAL_SnapCommand.so.0.0" "$package/libNEXAL_SnapCommand.so.1.0"
venv/bin/python -P -c '
import camsdk
with camsdk.SimCamera() as sim:
    camsdk.Camera(sim).snap_command(1)' 2>err.txt && { echo "a library of ABI 1.0 was taken"; exit 1; }
grep -q "LibraryVersionMismatch" err.txt || { cat err.txt; exit 1; }
echo "refused: $(tail -1 err.txt | cut -c1-160)"
