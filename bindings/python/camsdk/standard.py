"""The standard PTP operations (camptp.h) on a Camera: the device's DeviceInfo, the
camera's objects, downloads to a path or a file object with progress; and the camera's
events as an iterator."""
from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from pathlib import Path
from typing import BinaryIO, Callable, Iterator

from . import _libraries

_P = ctypes.POINTER
_HRESULT = ctypes.c_int32
_TEXT = 768  # CAMPTP_TEXT_SIZE
ALL_STORAGES = 0xFFFFFFFF


class _DeviceInfo(ctypes.Structure):
    _fields_ = [("standardVersion", ctypes.c_uint16), ("vendorExtensionVersion", ctypes.c_uint16),
                ("vendorExtensionId", ctypes.c_uint32), ("vendorExtensionDesc", ctypes.c_char_p),
                ("functionalMode", ctypes.c_uint16), ("reserved", ctypes.c_uint16),
                ("operationCount", ctypes.c_uint32), ("operations", _P(ctypes.c_uint16)),
                ("eventCount", ctypes.c_uint32), ("propertyCount", ctypes.c_uint32),
                ("events", _P(ctypes.c_uint16)), ("properties", _P(ctypes.c_uint16)),
                ("captureFormatCount", ctypes.c_uint32), ("imageFormatCount", ctypes.c_uint32),
                ("captureFormats", _P(ctypes.c_uint16)), ("imageFormats", _P(ctypes.c_uint16)),
                ("manufacturer", ctypes.c_char_p), ("model", ctypes.c_char_p),
                ("deviceVersion", ctypes.c_char_p), ("serialNumber", ctypes.c_char_p)]


class _ObjectInfo(ctypes.Structure):
    _fields_ = [("storageId", ctypes.c_uint32), ("objectFormat", ctypes.c_uint16),
                ("protectionStatus", ctypes.c_uint16), ("compressedSize", ctypes.c_uint32),
                ("thumbFormat", ctypes.c_uint16), ("associationType", ctypes.c_uint16),
                ("thumbCompressedSize", ctypes.c_uint32), ("thumbPixWidth", ctypes.c_uint32),
                ("thumbPixHeight", ctypes.c_uint32), ("imagePixWidth", ctypes.c_uint32),
                ("imagePixHeight", ctypes.c_uint32), ("imageBitDepth", ctypes.c_uint32),
                ("parentObject", ctypes.c_uint32), ("associationDesc", ctypes.c_uint32),
                ("sequenceNumber", ctypes.c_uint32), ("filename", ctypes.c_char * _TEXT),
                ("captureDate", ctypes.c_char * _TEXT), ("modificationDate", ctypes.c_char * _TEXT),
                ("keywords", ctypes.c_char * _TEXT)]


_SINK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, _P(ctypes.c_uint8), ctypes.c_uint32)
_PROGRESS = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64)
_ARGUMENTS = {
    "camptp_get_device_info": [_P(_P(_DeviceInfo))],
    "camptp_get_object_handles": [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                                  _P(_P(ctypes.c_uint32)), _P(ctypes.c_uint32)],
    "camptp_get_object_info": [ctypes.c_uint32, _P(_ObjectInfo)],
    "camptp_initiate_capture": [ctypes.c_uint32, ctypes.c_uint32],
    "camptp_download": [ctypes.c_uint32, ctypes.c_uint32, _SINK, _PROGRESS, ctypes.c_void_p],
    "camptp_download_to_directory": [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32,
                                     ctypes.c_uint32, _PROGRESS, ctypes.c_void_p,
                                     ctypes.c_char_p, ctypes.c_uint32],
}
_OVERWRITE = 1  # CAMPTP_DOWNLOAD_OVERWRITE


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


def _list(pointer, count: int) -> tuple[int, ...]:
    return tuple(pointer[i] for i in range(count))


class StandardOperations:
    """The standard operations of :class:`camsdk.Camera` (its base): through the same
    session, device and lock as the ten operations, from the camptp library of the same
    directory."""

    def _ptp(self, name: str, *arguments) -> None:
        with self._lock:
            functions = self.__dict__.setdefault("_ptp_functions", {})
            function = functions.get(name)
            if function is None:
                library = _libraries.load(self.library_dir, "camptp" + self._suffix)
                function = getattr(library, name)
                function.argtypes = [ctypes.c_void_p] + _ARGUMENTS[name]
                function.restype = _HRESULT
                functions[name] = function
        self._call(name, *arguments, function=function)

    def device_info(self) -> DeviceInfo:
        """GetDeviceInfo."""
        block = _P(_DeviceInfo)()
        self._ptp("camptp_get_device_info", ctypes.byref(block))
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
        info = _ObjectInfo()
        self._ptp("camptp_get_object_info", handle, ctypes.byref(info))
        return ObjectInfo(handle, info.storageId, info.objectFormat, info.compressedSize,
                          _text(info.filename), _text(info.captureDate),
                          _text(info.modificationDate), _text(info.keywords),
                          info.imagePixWidth, info.imagePixHeight, info.parentObject)

    def objects(self, storage_id: int = ALL_STORAGES, format: int = 0) -> list[ObjectInfo]:
        """Every object (GetObjectHandles, then GetObjectInfo of each)."""
        handles = _P(ctypes.c_uint32)()
        count = ctypes.c_uint32()
        self._ptp("camptp_get_object_handles", storage_id, format, 0, ctypes.byref(handles),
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
        self._ptp("camptp_initiate_capture", storage_id, format)

    def download(self, handle: int, path_or_file: os.PathLike | str | BinaryIO, *,
                 progress: Callable[[int, int], None] | None = None, chunk_size: int = 0,
                 overwrite: bool = False) -> Path | int:
        """Downloads object ``handle``: into a directory (under the camera's file name
        made safe, complete or not at all; returns the file's path), to a file path
        (returns the bytes written), or to a binary file object (its ``write``; returns
        the bytes written). ``progress(done, total)`` is told after each chunk; an
        exception it or the file raises stops the download and is raised here."""
        failure: list[BaseException] = []

        def told(_context, done, total) -> None:
            if progress is not None and not failure:
                try:
                    progress(done, total)
                except BaseException as error:  # noqa: BLE001 - raised below
                    failure.append(error)

        native_progress = _PROGRESS(told)
        if isinstance(path_or_file, (str, os.PathLike)) and Path(path_or_file).is_dir():
            path = ctypes.create_string_buffer(4096)
            self._ptp("camptp_download_to_directory", handle, os.fsencode(path_or_file),
                      _OVERWRITE if overwrite else 0, chunk_size, native_progress, None, path,
                      len(path))
            if failure:
                raise failure[0]
            return Path(os.fsdecode(path.value))
        opened = None
        target = path_or_file
        if isinstance(path_or_file, (str, os.PathLike)):
            opened = target = open(path_or_file, "wb" if overwrite else "xb")
        written = 0

        def take(_context, bytes_, size) -> int:
            nonlocal written
            if failure:
                return 1
            try:
                target.write(ctypes.string_at(bytes_, size))
                written += size
                return 0
            except BaseException as error:  # noqa: BLE001 - raised below
                failure.append(error)
                return 1

        try:
            self._ptp("camptp_download", handle, chunk_size, _SINK(take), native_progress, None)
            if failure:
                raise failure[0]
        except BaseException as error:
            if opened is not None:  # a file of this download's own: no half of it stays
                opened.close()
                os.remove(path_or_file)
            if failure and error is not failure[0]:
                raise failure[0] from None
            raise
        if opened is not None:
            opened.close()
        return written


def events(transport, timeout_ms: int = 1000) -> Iterator:
    """The camera's events as they come (a blocking iterator over
    :meth:`PtpIpTransport.read_event`): ends when none came within ``timeout_ms``."""
    while True:
        event = transport.read_event(timeout_ms)
        if event is None:
            return
        yield event
