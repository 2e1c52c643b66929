"""check_windows_wheel.py <wheel> <operations.txt> <package source dir>: the Windows wheel
(which cannot run here) holds what the Linux one does, for Windows: the package's
sources, the DLL of every operation of the list, camsim.dll and camptpip.dll, the layout
file, and the tag py3-none-win_amd64; and nothing the package does not ship."""
import sys
import zipfile
from pathlib import Path

wheel, operations, source = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
names = set(zipfile.ZipFile(wheel).namelist())
libraries = [line.split()[0] for line in operations.read_text().splitlines()
             if line.startswith("NEXAL_")]
expected = {f"camsdk/{name}.dll" for name in libraries + ["camsim", "camptpip"]}
expected |= {f"camsdk/{p.name}" for p in (source / "camsdk").glob("*.py")}
expected |= {"camsdk/py.typed", "camsdk/camsdk_layout.json"}
package = {n for n in names if not n.startswith("camsdk-")}  # less the .dist-info
problems = [f"missing {n}" for n in sorted(expected - package)]
problems += [f"unexpected {n}" for n in sorted(package - expected)]
info = next(n for n in names if n.endswith(".dist-info/WHEEL"))
if "Tag: py3-none-win_amd64" not in zipfile.ZipFile(wheel).read(info).decode():
    problems.append("the tag is not py3-none-win_amd64")
if problems:
    sys.exit(f"{wheel}:\n  " + "\n  ".join(problems))
print(f"{Path(wheel).name}: the {len(libraries)} operations' DLLs, camsim, camptpip, "
      f"the layout file and the package")
