"""The standard PTP operations (camptp.h) on a Camera: the device's DeviceInfo, the
camera's objects, capture, downloads into a directory, to a path or to a file object
with progress; and the camera's events as an iterator."""
from __future__ import annotations

import ctypes
import enum
import os
import warnings
from dataclasses import dataclass
from pathlib import Path
from typing import TYPE_CHECKING, Any, BinaryIO, Callable, Iterator

from . import _arguments, _download, _native
from ._download import PROGRESS as _PROGRESS, SINK as _SINK

if TYPE_CHECKING:
    from ._transport import Event, Transport

_P = ctypes.POINTER
_HRESULT = ctypes.c_int32
ALL_STORAGES = 0xFFFFFFFF
_DeviceInfo, _ObjectInfo = _native.CamPtpDeviceInfo, _native.CamPtpObjectInfo


#: Each camptp function's argument types after the session.
PTP_ARGUMENTS: dict[str, list[Any]] = {
    "camptp_get_device_info": [_P(_P(_DeviceInfo))],
    "camptp_get_object_handles": [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                                  _P(_P(ctypes.c_uint32)), _P(ctypes.c_uint32)],
    "camptp_get_object_info": [ctypes.c_uint32, _P(_ObjectInfo)],
    "camptp_initiate_capture": [ctypes.c_uint32, ctypes.c_uint32],
    "camptp_download": [ctypes.c_uint32, ctypes.c_uint32, _SINK, _PROGRESS, ctypes.c_void_p],
    "camptp_download_to_directory": [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32,
                                     ctypes.c_uint32, _PROGRESS, ctypes.c_void_p,
                                     ctypes.c_char_p, ctypes.c_uint32],
    "camptp_download_ex": [ctypes.c_uint32, _P(_native.CamPtpDownloadOptions), _SINK],
    "camptp_download_to_directory_ex": [ctypes.c_uint32, ctypes.c_char_p,
                                        _P(_native.CamPtpDownloadOptions), ctypes.c_char_p,
                                        ctypes.c_uint32],
}
_OVERWRITE = 1  # CAMPTP_DOWNLOAD_OVERWRITE


class EventCode(enum.IntEnum):
    """The PTP event codes a capture raises."""

    OBJECT_ADDED = 0x4002
    CAPTURE_COMPLETE = 0x400D


class ObjectFormat(enum.IntEnum):
    """Common PTP object format codes (ObjectInfo.format compares equal to them)."""

    UNDEFINED = 0x3000
    ASSOCIATION = 0x3001
    TEXT = 0x3004
    WAV = 0x3008
    MP3 = 0x3009
    AVI = 0x300A
    MPEG = 0x300B
    QUICKTIME = 0x300D
    EXIF_JPEG = 0x3801
    TIFF_EP = 0x3802
    PNG = 0x380B
    TIFF = 0x380D
    DNG = 0x3811


@dataclass(frozen=True)
class DeviceInfo:
    """The camera's DeviceInfo dataset."""
    standard_version: int
    vendor_extension_id: int
    vendor_extension_version: int
    vendor_extension_desc: str
    functional_mode: int
    operations: tuple[int, ...]
    events: tuple[int, ...]
    properties: tuple[int, ...]
    capture_formats: tuple[int, ...]
    image_formats: tuple[int, ...]
    manufacturer: str
    model: str
    device_version: str
    serial_number: str


@dataclass(frozen=True)
class ObjectInfo:
    """An object of the camera (its ObjectInfo dataset) and its handle. ``filename`` is
    the camera's text, not a safe path: :meth:`Camera.download` into a directory makes it
    one."""
    handle: int
    storage_id: int
    format: int
    size: int
    filename: str
    capture_date: str
    modification_date: str
    keywords: str
    image_width: int
    image_height: int
    parent: int


def _text(value: bytes | None) -> str:
    return (value or b"").decode("utf-8", "replace")


def _list(pointer: Any, count: int) -> tuple[int, ...]:
    return tuple(pointer[i] for i in range(count))


def _format(code: int) -> int:
    try:
        return ObjectFormat(code)
    except ValueError:
        return code


class StandardOperations:
    """The standard operations of :class:`camsdk.Camera` (its base): through the same
    session, device and lock as the ten operations, from the camptp library of the same
    directory. Every handle, storage ID and format is a 32-bit unsigned number (a
    ValueError otherwise, a TypeError for what is not an int), checked before anything
    is sent."""

    if TYPE_CHECKING:
        task_memory: Any

        def _call(self, name: str, *arguments: Any) -> None: ...
        def _with_session(self, name: str, work: Callable[[], Any]) -> Any: ...
        def _run(self, name: str, function: Any, *arguments: Any) -> None: ...
        def _function(self, name: str) -> Any: ...
        _session: Any
        _device: Any

    def device_info(self) -> DeviceInfo:
        """GetDeviceInfo."""
        block = _P(_DeviceInfo)()
        self._call("camptp_get_device_info", ctypes.byref(block))
        self.task_memory.take(ctypes.addressof(block.contents))
        try:
            d = block.contents
            return DeviceInfo(d.standardVersion, d.vendorExtensionId, d.vendorExtensionVersion,
                              _text(d.vendorExtensionDesc), d.functionalMode,
                              _list(d.operations, d.operationCount), _list(d.events, d.eventCount),
                              _list(d.properties, d.propertyCount),
                              _list(d.captureFormats, d.captureFormatCount),
                              _list(d.imageFormats, d.imageFormatCount), _text(d.manufacturer),
                              _text(d.model), _text(d.deviceVersion), _text(d.serialNumber))
        finally:
            self.task_memory.free(ctypes.addressof(block.contents))

    def object_info(self, handle: int) -> ObjectInfo:
        """GetObjectInfo of one object."""
        _arguments.unsigned("handle", handle, 32)
        info = _ObjectInfo()
        self._call("camptp_get_object_info", handle, ctypes.byref(info))
        return ObjectInfo(handle, info.storageId, _format(info.objectFormat),
                          info.compressedSize, _text(info.filename), _text(info.captureDate),
                          _text(info.modificationDate), _text(info.keywords),
                          info.imagePixWidth, info.imagePixHeight, info.parentObject)

    def objects(self, storage_id: int = ALL_STORAGES, format: int = 0) -> list[ObjectInfo]:
        """Every object (GetObjectHandles, then GetObjectInfo of each)."""
        _arguments.unsigned("storage_id", storage_id, 32)
        _arguments.unsigned("format", format, 32)
        handles = _P(ctypes.c_uint32)()
        count = ctypes.c_uint32()
        self._call("camptp_get_object_handles", storage_id, format, 0, ctypes.byref(handles),
                   ctypes.byref(count))
        address = ctypes.cast(handles, ctypes.c_void_p).value
        self.task_memory.take(address)
        try:
            listed = _list(handles, count.value)
        finally:
            self.task_memory.free(address)
        return [self.object_info(h) for h in listed]

    def initiate_capture(self, storage_id: int = 0, format: int = 0) -> None:
        """InitiateCapture: the camera announces the picture with ObjectAdded (0x4002)
        and then CaptureComplete (0x400D) on the transport's events."""
        _arguments.unsigned("storage_id", storage_id, 32)
        _arguments.unsigned("format", format, 32)
        self._call("camptp_initiate_capture", storage_id, format)

    def download_to_dir(self, handle: int, directory: os.PathLike[str] | str, *,
                        progress: Callable[[int, int], None] | None = None,
                        chunk_size: int = 0, overwrite: bool = False,
                        deadline: float | None = None) -> Path:
        """Downloads object ``handle`` into ``directory`` under the camera's file name made
        safe, and returns the file's path. The file gets its name only when every byte
        arrived; an existing one is replaced only with ``overwrite`` (else
        DownloadFileExistsError) and only by the complete new one.

        ``progress(done, total)`` is told after each chunk. An exception it raises (a
        KeyboardInterrupt too) stops the download before its next request (or before the
        file is named, after the last chunk) and is raised here. Ctrl-C on the main thread
        stops it at once, also in the middle of a request the camera stalls (a
        PtpIpTransport or UsbTransport gives up its wait; its connection is then broken
        until ``reconnect()``), and KeyboardInterrupt is raised here. ``chunk_size`` is the bytes one request asks for (0: as many as the long
        response buffer holds). ``deadline``: the whole download's time in seconds (None:
        none; DownloadDeadlineError, a TimeoutError, once it passed). A file that cannot
        be made raises a DownloadFileError (an OSError, ``filename`` the directory:
        DirectoryNotFoundError, DownloadNotADirectoryError, DownloadAccessError,
        DiskFullError, FileSystemLimitError ...)."""
        _arguments.unsigned("handle", handle, 32)
        _arguments.unsigned("chunk_size", chunk_size, 32)
        _arguments.instance("overwrite", overwrite, bool)
        wait = _arguments.milliseconds("deadline", deadline, "", None, 0)
        if not isinstance(directory, (str, os.PathLike)):
            raise TypeError(f"directory: a path expected, {type(directory).__name__} given")
        where = os.fsencode(directory)
        transfer = _download.Transfer(progress, None, _OVERWRITE if overwrite else 0,
                                      chunk_size, wait)
        name = "camptp_download_to_directory_ex"
        path = ctypes.create_string_buffer(4096)
        try:
            with _download.Interruptible(transfer, self._device):
                self._with_session(name, lambda: self._run(
                    name, self._function(name), handle, where, ctypes.byref(transfer.options),
                    path, len(path)))
        except BaseException as error:
            transfer.end()
            raise transfer.outcome(error, os.fsdecode(where)) from None
        transfer.end()
        placed = Path(os.fsdecode(path.value))
        transfer.raise_failure()
        return placed

    def download(self, handle: int, path_or_file: os.PathLike[str] | str | BinaryIO, *,
                 progress: Callable[[int, int], None] | None = None, chunk_size: int = 0,
                 overwrite: bool = False, deadline: float | None = None) -> int:
        """Downloads object ``handle`` to a file path or to a binary file object (its
        ``write``), and returns the bytes written.

        A path gets the bytes only when every byte arrived (they go to a temporary file
        beside it first): an existing file is replaced only with ``overwrite`` (else
        DownloadFileExistsError), and only by the complete new one; after a failure the
        old file is as it was and nothing else is left. A file object keeps what it was
        given before a failure. ``progress``, ``chunk_size``, ``deadline`` and the
        exceptions as :meth:`download_to_dir`. (A directory given here is downloaded into as
        :meth:`download_to_dir` does, returning its path: deprecated, call that one.)"""
        _arguments.unsigned("handle", handle, 32)
        _arguments.unsigned("chunk_size", chunk_size, 32)
        _arguments.instance("overwrite", overwrite, bool)
        wait = _arguments.milliseconds("deadline", deadline, "", None, 0)
        if isinstance(path_or_file, (str, os.PathLike)):
            if os.path.isdir(path_or_file):
                warnings.warn("download() into a directory: call download_to_dir()",
                              DeprecationWarning, stacklevel=2)
                placed: Any = self.download_to_dir(handle, path_or_file, progress=progress,
                                                   chunk_size=chunk_size, overwrite=overwrite,
                                                   deadline=deadline)
                return placed  # type: ignore[no-any-return]  # a Path, as it was
            with _download.PartFile(os.fspath(path_or_file), overwrite) as part:
                transfer = _download.Transfer(progress, part.write, 0, chunk_size, wait)
                return self._download_to(handle, transfer, part.target, part.place)
        write = getattr(path_or_file, "write", None)
        if not callable(write):
            raise TypeError(f"path_or_file: a path or a binary file object expected, "
                            f"{type(path_or_file).__name__} given")
        return self._download_to(handle, _download.Transfer(progress, write, 0, chunk_size,
                                                            wait), None, None)

    def _download_to(self, handle: int, transfer: _download.Transfer, path: str | None,
                     complete: Callable[[], None] | None) -> int:
        """camptp_download_ex into the transfer's sink: the bytes written, every one of
        the object's; ``complete`` runs once every byte was written and no callback
        raised."""
        name = "camptp_download_ex"
        try:
            with _download.Interruptible(transfer, self._device):
                self._with_session(name, lambda: self._run(
                    name, self._function(name), handle, ctypes.byref(transfer.options),
                    transfer.native_sink))
        except BaseException as error:
            transfer.end()
            raise transfer.outcome(error, path) from None
        transfer.end()
        transfer.raise_failure()
        transfer.check_complete()
        if complete is not None:
            complete()
        return transfer.written


def events(transport: "Transport", timeout_ms: int | None = None, *,
           timeout: float | None = None) -> Iterator["Event"]:
    """The camera's events as they come (a blocking iterator over
    :meth:`PtpIpTransport.read_event`): ends when none came within ``timeout`` seconds
    (``timeout_ms`` milliseconds, the earlier name; 1 s when neither is given)."""
    wait = _arguments.milliseconds("timeout", timeout, "timeout_ms", timeout_ms, 1000)
    while True:
        event = transport.read_event(wait)
        if event is None:
            return
        yield event
