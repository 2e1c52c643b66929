"""A real camera on Windows (camwia.h): found through Windows Image Acquisition, as a
device for a Camera, and its pictures listed, downloaded, taken and watched.

    for found in camsdk.wia.list_devices():
        print(found.id, found.name)
    with camsdk.wia.WiaCamera() as wia:               # the first camera found
        for item in wia.list_items():
            if item.is_file:
                print(wia.download(item.full_name, "pictures"))
        camera = camsdk.Camera(wia)                    # the ten operations through it
        ...

Windows only: elsewhere every function and class here raises :class:`WiaUnavailableError`
(the module imports on every platform, so that a host can say so). The camera's pointer
belongs to the COM apartment of the thread that opened it: WiaCamera joins the
multithreaded apartment on that thread (unless the thread is already in one), so that
every thread of the process may use it. camwia's own results are raised as
:class:`WiaError` with the step that failed; a download's file results as the
:class:`camsdk.DownloadFileError` family; an exception a callback raises stops the
transfer and is raised as it was.
"""
from __future__ import annotations

import ctypes
import datetime
import os
import sys
import threading
import uuid
from dataclasses import dataclass
from pathlib import Path
from typing import Any, BinaryIO, Callable

from . import _arguments, _libraries, errors
from ._provider import Provider
from .errors import CamsdkError

WINDOWS = sys.platform == "win32"

# camwia.h's results and steps.
E_NO_WIA, E_NO_CAMERA, E_NO_EXTRAS = 0x80040201, 0x80040202, 0x80040203
E_NO_ITEM, E_SIZE = 0x80040204, 0x80040205
E_CANCELLED = 0x800704C7  # HRESULT_FROM_WIN32(ERROR_CANCELLED)
STEPS = ("none", "COM", "device manager", "enumerating devices", "properties",
         "creating the device", "IWiaItemExtras", "item tree", "finding the item", "file",
         "transfer", "device command", "event registration")
#: CamWiaItem.type's flags (WIA's item type flags).
ITEM_IMAGE, ITEM_FILE, ITEM_FOLDER = 0x1, 0x2, 0x4
NO_PARENT = 0xFFFFFFFF
#: The events a watch delivers.
EVENT_ITEM_CREATED, EVENT_ITEM_DELETED, EVENT_DISCONNECTED = 1, 2, 3
_DOWNLOAD_OVERWRITE = 1


class WiaUnavailableError(OSError):
    """WIA exists only on Windows: raised by this module's functions elsewhere."""


class WiaError(CamsdkError):
    """A camwia call failed: ``hresult`` is its result and ``step`` the step camwia named
    (camwia.h's CAMWIA_STEP_*, its words in :data:`STEPS`)."""

    def __init__(self, operation: str, hresult: int, step: int) -> None:
        self.step = step
        where = STEPS[step] if step < len(STEPS) else f"step {step}"
        super().__init__(operation, hresult, f"at step {step} ({where})")


def _error(operation: str, hresult: int, step: int) -> CamsdkError | None:
    hresult &= 0xFFFFFFFF
    if hresult < 0x80000000:
        return None
    if hresult == errors.E_INVALIDARG:
        return errors.InvalidArgumentError(operation, hresult)
    if hresult == errors.E_OUTOFMEMORY:
        return errors.OutOfMemoryError(operation, hresult)
    if hresult == E_CANCELLED:
        return errors.DownloadStoppedError(operation, hresult)
    if step == 9:  # CAMWIA_STEP_FILE: the values camptp's downloads give
        kind = errors.DOWNLOAD_ERRORS.get(hresult, errors.DownloadFileError)
        return kind(operation, hresult)
    return WiaError(operation, hresult, step)


class _Device(ctypes.Structure):
    _fields_ = [("id", ctypes.c_wchar_p), ("name", ctypes.c_wchar_p),
                ("manufacturer", ctypes.c_wchar_p), ("description", ctypes.c_wchar_p),
                ("type", ctypes.c_uint32), ("reserved", ctypes.c_uint32)]


class _Guid(ctypes.Structure):
    _fields_ = [("bytes", ctypes.c_uint8 * 16)]


class _SystemTime(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint16) for name in
                ("year", "month", "day_of_week", "day", "hour", "minute", "second", "ms")]


class _Item(ctypes.Structure):
    _fields_ = [("name", ctypes.c_wchar_p), ("fullName", ctypes.c_wchar_p),
                ("fileName", ctypes.c_wchar_p), ("size", ctypes.c_uint64), ("format", _Guid),
                ("time", _SystemTime), ("type", ctypes.c_uint32), ("parent", ctypes.c_uint32)]


assert ctypes.sizeof(_Item) == 72 or ctypes.sizeof(ctypes.c_void_p) != 8


@dataclass(frozen=True)
class WiaDevice:
    """A WIA device as listed: ``id`` is what :class:`WiaCamera` takes."""

    id: str
    name: str
    manufacturer: str
    description: str
    type: int  # WIA_DIP_DEV_TYPE: the STI type in the high word (2: a camera)


@dataclass(frozen=True)
class WiaItem:
    """An item of the camera's tree: a folder or a file (a picture, a movie)."""

    name: str
    full_name: str  # what download() takes
    file_name: str  # the camera's file name, with its extension
    size: int
    format: uuid.UUID  # WIA_IPA_FORMAT (all zero when none)
    time: datetime.datetime | None  # the capture time, None when the item has none
    type: int  # ITEM_FOLDER, ITEM_FILE, ITEM_IMAGE, ...
    parent: int | None  # the index of its folder in the list, None under the root

    @property
    def is_file(self) -> bool:
        return bool(self.type & ITEM_FILE) and not self.type & ITEM_FOLDER


def _item(raw: _Item) -> WiaItem:
    t = raw.time
    when = (datetime.datetime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.ms * 1000)
            if t.year else None)
    return WiaItem(raw.name or "", raw.fullName or "", raw.fileName or "", raw.size,
                   uuid.UUID(bytes_le=bytes(raw.format.bytes)), when, raw.type,
                   None if raw.parent == NO_PARENT else raw.parent)


_HRESULT, _ptr, _u32 = ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32
_step = ctypes.POINTER(_u32)
_PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, _ptr, ctypes.c_uint64, ctypes.c_uint64)
_SINK = ctypes.CFUNCTYPE(ctypes.c_int, _ptr, ctypes.POINTER(ctypes.c_uint8), _u32)
_EVENT = ctypes.CFUNCTYPE(None, _ptr, _u32, ctypes.c_wchar_p)
_FUNCTIONS: dict[str, tuple[Any, list[Any]]] = {
    "camwia_list_devices": (_HRESULT, [_u32, ctypes.POINTER(ctypes.POINTER(_Device)),
                                       ctypes.POINTER(_u32), _step]),
    "camwia_open_device": (_HRESULT, [ctypes.c_wchar_p, ctypes.POINTER(_ptr), _step]),
    "camwia_close_device": (None, [_ptr]),
    "camwia_list_items": (_HRESULT, [_ptr, ctypes.POINTER(ctypes.POINTER(_Item)),
                                     ctypes.POINTER(_u32), _step]),
    "camwia_download": (_HRESULT, [_ptr, ctypes.c_wchar_p, ctypes.c_wchar_p, _u32, _PROGRESS, _ptr,
                                   ctypes.c_wchar_p, _u32, _step]),
    "camwia_download_to_sink": (_HRESULT, [_ptr, ctypes.c_wchar_p, _SINK, _PROGRESS, _ptr, _step]),
    "camwia_take_picture": (_HRESULT, [_ptr, ctypes.POINTER(ctypes.POINTER(_Item)), _step]),
    "camwia_watch_events": (_HRESULT, [_ptr, _EVENT, _ptr, ctypes.POINTER(_ptr), _step]),
    "camwia_unwatch_events": (None, [_ptr]),
}
_Library = _libraries.functions_of("camwia", _FUNCTIONS)
_libraries_by_dir: dict[object, Any] = {}
_lock = threading.Lock()


def _library(library_dir: os.PathLike[str] | str | None) -> Any:
    if not WINDOWS:
        raise WiaUnavailableError("camsdk.wia: WIA exists only on Windows")
    directory = _libraries.find_directory(library_dir)
    with _lock:
        lib = _libraries_by_dir.get(directory)
        if lib is None:
            lib = _libraries_by_dir[directory] = _Library(directory)
    return lib


def _free(block: Any) -> None:
    address = ctypes.cast(block, ctypes.c_void_p).value or 0
    _libraries.task_memory.take(address)
    _libraries.task_memory.free(address)


def list_devices(all_devices: bool = False,
                 library_dir: os.PathLike[str] | str | None = None) -> list[WiaDevice]:
    """The WIA cameras connected (every WIA device with ``all_devices``), in WIA's order."""
    lib = _library(library_dir)
    block = ctypes.POINTER(_Device)()
    count, step = _u32(), _u32()
    error = _error("camwia_list_devices",
                   lib.camwia_list_devices(1 if all_devices else 0, ctypes.byref(block),
                                           ctypes.byref(count), ctypes.byref(step)), step.value)
    if error is not None:
        raise error
    try:
        return [WiaDevice(d.id or "", d.name or "", d.manufacturer or "", d.description or "", d.type)
                for d in (block[i] for i in range(count.value))]
    finally:
        if count.value:
            _free(block)


def _join_com() -> None:
    # The MTA for this thread, unless it is in an apartment already (RPC_E_CHANGED_MODE:
    # an STA, whose thread alone may then use the camera).
    ole32 = ctypes.CDLL("ole32")
    ole32.CoInitializeEx.restype = _HRESULT
    ole32.CoInitializeEx.argtypes = [_ptr, ctypes.c_uint32]
    ole32.CoInitializeEx(None, 0)  # COINIT_MULTITHREADED; kept for the thread's life


class WiaWatch:
    """The device's events delivered to a callback until :meth:`close` (or the end of a
    ``with`` block): ``callback(event, full_name)`` with EVENT_ITEM_CREATED,
    EVENT_ITEM_DELETED or EVENT_DISCONNECTED, on a thread WIA chooses. An exception it
    raises is printed and dropped (WIA has no one to give it to)."""

    def __init__(self, lib: Any, watch: int, keep: object) -> None:
        self._lib, self._watch, self._keep = lib, watch, keep

    def close(self) -> None:
        watch, self._watch = self._watch, 0
        if watch:
            self._lib.camwia_unwatch_events(watch)  # no callback under way after it

    def __enter__(self) -> WiaWatch:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


class WiaCamera(Provider):
    """A WIA camera: the one with device ID ``device_id`` (as :func:`list_devices` gives
    it), else the first camera found. ``device`` is its IWiaItemExtras, what a Camera
    puts in its session; ``close()`` (or leaving a ``with`` block) waits for the calls in
    flight and releases it."""

    _kind = "WIA camera"

    def __init__(self, device_id: str | None = None,
                 library_dir: os.PathLike[str] | str | None = None) -> None:
        wanted = _arguments.text("device_id", device_id) if device_id is not None else None
        lib = _library(library_dir)
        self._lib = lib
        _join_com()
        device, step = _ptr(), _u32()
        error = _error("camwia_open_device",
                       lib.camwia_open_device(wanted, ctypes.byref(device), ctypes.byref(step)),
                       step.value)
        if error is not None:
            raise error
        super().__init__(device.value or 0, lib.camwia_close_device, device.value or 0)

    def _call(self, name: str, *arguments: Any, caught: list[BaseException] | None = None) -> None:
        step = _u32()
        handle = self._enter()
        try:
            result = getattr(self._lib, name)(handle, *arguments, ctypes.byref(step))
        finally:
            self._leave()
        if caught:  # what a callback raised stopped the call: it is raised here
            raise caught[0]
        error = _error(name, result, step.value)
        if error is not None:
            raise error

    def list_items(self) -> list[WiaItem]:
        """The camera's folders and files, folders before what they hold."""
        block, count = ctypes.POINTER(_Item)(), _u32()
        self._call("camwia_list_items", ctypes.byref(block), ctypes.byref(count))
        try:
            return [_item(block[i]) for i in range(count.value)]
        finally:
            if count.value:
                _free(block)

    @staticmethod
    def _progress(progress: Callable[[int, int], None] | None, caught: list[BaseException]) -> Any:
        def told(_context: object, done: int, total: int) -> int:
            try:
                if progress is not None:
                    progress(done, total)
                return 0
            except BaseException as error:  # noqa: BLE001 - raised after the C call
                caught.append(error)
                return 1
        return _PROGRESS(told)

    def download(self, full_name: str, directory: os.PathLike[str] | str, *, overwrite: bool = False,
                 progress: Callable[[int, int], None] | None = None) -> Path:
        """Downloads the item into ``directory`` under the camera's file name made safe
        and returns the file's path: named only when every byte arrived, an existing file
        replaced only with ``overwrite`` (else DownloadFileExistsError). ``progress(done,
        total)`` is told as the bytes arrive; an exception it raises stops the download
        (no file is left) and is raised here."""
        name = _arguments.text("full_name", full_name)
        path = ctypes.create_unicode_buffer(32768)
        caught: list[BaseException] = []
        told = self._progress(progress, caught)
        self._call("camwia_download", name, os.fspath(directory),
                   _DOWNLOAD_OVERWRITE if overwrite else 0, told, None, path, len(path), caught=caught)
        return Path(path.value)

    def download_to(self, full_name: str, file: BinaryIO, *,
                    progress: Callable[[int, int], None] | None = None) -> int:
        """Writes the item's bytes to a binary file object (its ``write``) and returns how
        many; the file keeps what it was given before a failure. An exception ``write`` or
        ``progress`` raises stops the transfer and is raised here."""
        name = _arguments.text("full_name", full_name)
        caught: list[BaseException] = []
        written = [0]

        def took(_context: object, data: Any, size: int) -> int:
            try:
                file.write(ctypes.string_at(data, size))
                written[0] += size
                return 0
            except BaseException as error:  # noqa: BLE001 - raised after the C call
                caught.append(error)
                return 1
        keep = _SINK(took)
        self._call("camwia_download_to_sink", name, keep, self._progress(progress, caught), None,
                   caught=caught)
        return written[0]

    def take_picture(self) -> WiaItem | None:
        """Takes a picture: its item when WIA hands it out, else None (its
        EVENT_ITEM_CREATED names it)."""
        block = ctypes.POINTER(_Item)()
        self._call("camwia_take_picture", ctypes.byref(block))
        if not block:
            return None
        try:
            return _item(block[0])
        finally:
            _free(block)

    def watch(self, callback: Callable[[int, str], object]) -> WiaWatch:
        """Delivers the device's events to ``callback`` until the watch is closed."""
        def deliver(_context: object, event: int, full_name: str | None) -> None:
            try:
                callback(event, full_name or "")
            except Exception:  # noqa: BLE001 - WIA's thread has no one to hand it to
                import traceback
                traceback.print_exc()
        keep = _EVENT(deliver)
        watch = _ptr()
        self._call("camwia_watch_events", keep, None, ctypes.byref(watch))
        return WiaWatch(self._lib, watch.value or 0, keep)
