"""Finding and loading the SDK's libraries, and the SDK's free function."""
from __future__ import annotations

import ctypes
import os
import struct
import sys
import threading
from pathlib import Path
from typing import Any, Callable

from . import _native

#: The SDK's ten libraries, in the header's order: library name and its one function.
LIBRARIES: tuple[tuple[str, str], ...] = tuple(
    (f"NEXAL_{op}", f"nxl_{op}")
    for op in ("GetCamDataGrp1", "SetCamDataGrp1", "SetCamDataGrp2", "SetCamDataGrp4",
               "GetCamDataGroupMovie", "ConfigAPI", "SetCamDataGroupFocus",
               "GetMovieFileInfo", "SnapCommand", "SetCamClockAdj"))

WINDOWS = sys.platform == "win32"


#: The libraries' ABI version, the part of their version a binding depends on: Linux
#: names carry it (libNEXAL_SnapCommand.so.0.0, the SONAME).
ABI_VERSION = "0.0"


class LibraryVersionMismatchError(ImportError):
    """The directory holds the SDK's library in another ABI version than this package's."""


LibraryVersionMismatch = LibraryVersionMismatchError  # the earlier name


_VERSION_INFO = "VS_VERSION_INFO".encode("utf-16-le")
_FIXED_FILE_INFO = struct.pack("<I", 0xFEEF04BD)  # VS_FIXEDFILEINFO's signature


def dll_version(path: os.PathLike[str] | str) -> tuple[int, int, int, int] | None:
    """The file version of a Windows DLL (its VERSIONINFO resource), None without one."""
    data = Path(path).read_bytes()
    at = data.find(_VERSION_INFO)
    at = data.find(_FIXED_FILE_INFO, at) if at >= 0 else -1
    if at < 0 or at + 16 > len(data):
        return None
    high, low = struct.unpack_from("<II", data, at + 8)
    return high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF


def check_dll_version(path: os.PathLike[str] | str) -> None:
    """Refuses a DLL whose version's first two parts are not this package's ABI."""
    version = dll_version(path)
    if version is None or f"{version[0]}.{version[1]}" != ABI_VERSION:
        found = "no version" if version is None else "version " + ".".join(map(str, version))
        raise LibraryVersionMismatch(f"camsdk: {path} has {found}; this package needs "
                                     f"{ABI_VERSION}.x.x (ABI {ABI_VERSION})")


def file_name(library: str) -> str:
    """The file name of a library: NEXAL_SnapCommand.dll, libNEXAL_SnapCommand.so.0.0."""
    return f"{library}.dll" if WINDOWS else f"lib{library}.so.{ABI_VERSION}"


def find_directory(directory: os.PathLike[str] | str | None = None) -> Path | None:
    """The directory the libraries are loaded from: ``directory`` when given, else
    $CAMSDK_LIBRARY_DIR, else this package's own directory when the libraries lie in it
    (a wheel's package, which also carries their layout file).
    None means the platform's own search (the library path, PATH on Windows)."""
    if directory is not None:
        return Path(directory)
    env = os.environ.get("CAMSDK_LIBRARY_DIR")
    if env:
        return Path(env)
    here = Path(__file__).resolve().parent
    if (here / _native.LAYOUT_FILE).is_file() or (here / file_name("NEXAL_SnapCommand")).is_file():
        return here  # a wheel's package: the libraries and their layout file inside
    return None


_loaded: dict[str, ctypes.CDLL] = {}


def load(directory: Path | None, library: str) -> ctypes.CDLL:
    """Loads a library by its file name from ``directory`` (once per process and path)."""
    path = str(directory / file_name(library)) if directory is not None else file_name(library)
    handle = _loaded.get(path)
    if handle is None:
        if directory is not None and WINDOWS and os.path.exists(path):
            check_dll_version(path)  # Windows names carry no version: the DLL's own does
        if directory is not None and not WINDOWS and not os.path.exists(path):
            others = sorted(p.name for p in directory.glob(f"lib{library}.so.*"))
            if others:
                raise LibraryVersionMismatch(
                    f"camsdk: {directory} holds {', '.join(others)}; this package needs "
                    f"{file_name(library)} (ABI {ABI_VERSION})")
        try:
            handle = ctypes.CDLL(path)
        except OSError as error:
            raise OSError(f"cannot load {path}{_where(directory)}: {error}") from error
        _loaded[path] = handle
    return handle


def _where(directory: Path | None) -> str:
    # Whence the directory came, so that a wrong one can be put right.
    env = os.environ.get("CAMSDK_LIBRARY_DIR")
    if directory is None:
        return " (from the platform's search path: set CAMSDK_LIBRARY_DIR to the libraries' directory)"
    if env and Path(env) == directory:
        return f" (CAMSDK_LIBRARY_DIR is {env!r}: is it the directory of the SDK's libraries?)"
    return ""


class Functions:
    """A library's C functions by name, with their ctypes signatures set."""

    _library = ""
    _signatures: dict[str, tuple[Any, list[Any]]] = {}

    def __init__(self, directory: Path | None) -> None:
        handle = load(directory, self._library)
        for name, (result, arguments) in self._signatures.items():
            function = getattr(handle, name)
            function.restype, function.argtypes = result, arguments
            setattr(self, name, function)

    def __getattr__(self, name: str) -> Any:  # the functions set above, for the checker
        raise AttributeError(name)

    @classmethod
    def from_directory(cls, library_dir: os.PathLike[str] | str | None) -> Any:
        """The functions from ``library_dir`` (as find_directory finds it), loaded once a
        directory."""
        directory = find_directory(library_dir)
        loaded: dict[object, Any] = cls.__dict__["_by_directory"]
        lib = loaded.get(directory)
        if lib is None:
            lib = loaded[directory] = cls(directory)
        return lib


def functions_of(library: str, signatures: dict[str, tuple[Any, list[Any]]]) -> type[Functions]:
    """The Functions class of ``library``'s functions."""
    return type(f"_{library}", (Functions,),
                {"_library": library, "_signatures": signatures, "_by_directory": {}})


def check_layout_for(directory: Path | None) -> None:
    """Checks the records against the layout file that belongs with ``directory``."""
    layout = _native.layout_file_for(directory)
    if layout is not None:
        _native.check_layout(layout)


def _platform_free() -> Callable[[int], None]:
    # The SDK's task allocator: CoTaskMemAlloc on Windows, malloc elsewhere.
    function: Any = (getattr(ctypes, "WinDLL")("ole32").CoTaskMemFree if WINDOWS
                     else ctypes.CDLL(None).free)
    function.argtypes = [ctypes.c_void_p]
    function.restype = None
    free: Callable[[int], None] = function
    return free


class TaskMemory:
    """Frees the blocks the SDK hands out and counts them.

    ``received`` counts the blocks the SDK returned (a list's entry array and each of its
    value blocks), ``freed`` the blocks released; after every call they are equal.
    ``free`` is the SDK's free function unless another is given (a test allocator's).
    """

    def __init__(self, free: Callable[[int], None] | None = None) -> None:
        self._free = free if free is not None else _platform_free()
        self._lock = threading.Lock()  # Cameras on several threads share one
        self.received = 0
        self.freed = 0

    def take(self, address: int | None) -> None:
        """Notes a block handed out by the SDK (null pointers are not blocks)."""
        if address:
            with self._lock:
                self.received += 1

    def free(self, address: int | None) -> None:
        if address:
            self._free(address)
            with self._lock:
                self.freed += 1


#: The task memory of every Camera that was not given its own free function.
task_memory = TaskMemory()
