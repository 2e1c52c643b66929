"""check_windows_wheel.py <wheel> <operations.txt> <package source dir>: the Windows wheel
(which cannot run here) holds what the Linux one does, for Windows: the package's
sources and examples, the DLL of every operation of the list, camsim.dll, camptpip.dll and
camptp.dll, the layout file, and the tag py3-none-win_amd64; and nothing the package
does not ship. The
package's own check of a DLL's version takes each of its DLLs and refuses one whose
version is another ABI's."""
import importlib
import struct
import sys
import tempfile
import types
import zipfile
from pathlib import Path

wheel, operations, source = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
names = set(zipfile.ZipFile(wheel).namelist())
operation_libraries = [line.split()[0] for line in operations.read_text().splitlines()
                       if line.startswith("NEXAL_")]
expected = {f"camsdk/{name}.dll" for name in operation_libraries + ["camsim", "camptpip", "camptp"]}
expected |= {f"camsdk/{p.name}" for p in (source / "camsdk").glob("*.py")}
expected |= {f"camsdk/examples/{p.name}" for p in (source / "examples").glob("*.py")}
expected |= {"camsdk/py.typed", "camsdk/camsdk_layout.json"}
package = {n for n in names if not n.startswith("camsdk-")}  # less the .dist-info
problems = [f"missing {n}" for n in sorted(expected - package)]
problems += [f"unexpected {n}" for n in sorted(package - expected)]
info = next(n for n in names if n.endswith(".dist-info/WHEEL"))
if "Tag: py3-none-win_amd64" not in zipfile.ZipFile(wheel).read(info).decode():
    problems.append("the tag is not py3-none-win_amd64")

# The version check, from the wheel's own module (loaded alone: the package's import
# would look for its libraries).
with tempfile.TemporaryDirectory() as unpacked:
    zipfile.ZipFile(wheel).extractall(unpacked)
    package = Path(unpacked) / "camsdk"
    sys.path.insert(0, unpacked)
    # An empty package of the wheel's folder in place of camsdk's __init__.
    sys.modules["camsdk"] = types.ModuleType("camsdk")
    sys.modules["camsdk"].__path__ = [str(package)]
    libraries = importlib.import_module("camsdk._libraries")
    for dll in sorted(package.glob("*.dll")):
        if libraries.dll_version(dll) != (0, 0, 0, 4):
            problems.append(f"{dll.name}: version {libraries.dll_version(dll)}, not 0.0.0.4")
        libraries.check_dll_version(dll)
    other = package / "NEXAL_SnapCommand.dll"
    data = bytearray(other.read_bytes())
    at = data.find(struct.pack("<I", 0xFEEF04BD), data.find("VS_VERSION_INFO".encode("utf-16-le")))
    data[at + 8:at + 12] = struct.pack("<I", 0x00010000)  # file version 1.0.x.x
    other.write_bytes(bytes(data))
    try:
        libraries.check_dll_version(other)
        problems.append("a DLL of version 1.0 was taken")
    except libraries.LibraryVersionMismatch as refused:
        print(f"refused: {refused}")
if problems:
    sys.exit(f"{wheel}:\n  " + "\n  ".join(problems))
print(f"{Path(wheel).name}: the {len(operation_libraries)} operations' DLLs, camsim, camptpip, camptp, "
      f"the layout file and the package")
