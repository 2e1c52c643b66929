"""The Camera: one session of the SDK, its buffers, and one method per operation."""
from __future__ import annotations

import ctypes
import os
import threading
from typing import Callable, Sequence

from . import _arguments, _libraries, _native
from ._provider import Provider
from .errors import error_for
from .standard import StandardOperations
from .records import (ELEMENT_SIZES, ClockAdjustment, FileInfo, FileListing, Group1, Group2,
                      Group4, MovieInfo, TagEntry, entry_value)

_P = ctypes.POINTER

#: Each function's argument types after the session.
_ARGUMENTS: dict[str, list] = {
    "nxl_SnapCommand": [_P(ctypes.c_uint16)],
    "nxl_SetCamClockAdj": [_P(_native.CamClockAdj)],
    "nxl_SetCamDataGrp1": [_P(_native.CamDataGrp1)],
    "nxl_GetCamDataGrp1": [_P(_native.CamDataGrp1)],
    "nxl_SetCamDataGrp2": [_P(_native.CamDataGrp2)],
    "nxl_SetCamDataGrp4": [_P(_native.CamDataGrp4)],
    "nxl_GetCamDataGroupMovie": [_P(_native.TagEntryList)],
    "nxl_ConfigAPI": [_P(_native.TagEntryList)],
    "nxl_SetCamDataGroupFocus": [_P(_native.TagEntryList)],
    "nxl_GetMovieFileInfo": [ctypes.c_uint32, _P(_native.FileInfoRecord), ctypes.c_int32,
                             _P(ctypes.c_int32), _P(_native.MovieInfoRecord),
                             _P(_P(ctypes.c_uint8)), _P(ctypes.c_uint32)],
}

#: The Camera method of each of the SDK's functions.
METHODS: dict[str, str] = {
    "nxl_SnapCommand": "snap_command",
    "nxl_SetCamClockAdj": "set_cam_clock_adj",
    "nxl_SetCamDataGrp1": "set_cam_data_grp1",
    "nxl_GetCamDataGrp1": "get_cam_data_grp1",
    "nxl_SetCamDataGrp2": "set_cam_data_grp2",
    "nxl_SetCamDataGrp4": "set_cam_data_grp4",
    "nxl_GetCamDataGroupMovie": "get_cam_data_group_movie",
    "nxl_ConfigAPI": "config_api",
    "nxl_SetCamDataGroupFocus": "set_cam_data_group_focus",
    "nxl_GetMovieFileInfo": "get_movie_file_info",
}

#: The documented minimum sizes of the four buffers (the long response: a size that
#: holds the simulated camera's longest answer many times over; set it to what your
#: camera's longest answer needs).
SHORT_COMMAND_SIZE = 293
SHORT_RESPONSE_SIZE = 287
LONG_COMMAND_SIZE = 38
LONG_RESPONSE_SIZE = 65536

_HEADER = 30  # the response's header bytes before the read data


_POINTER_BITS = ctypes.sizeof(ctypes.c_void_p) * 8


def _checked_device(device: object) -> object:
    """A device a Camera can take: None, a provider that is open, or an address."""
    if device is None:
        return None
    if isinstance(device, Provider):
        if device.closed:
            raise ValueError(f"device: the {device._kind} is closed")
        return device
    if isinstance(device, int) and not isinstance(device, bool):
        return _arguments.unsigned("device", device, _POINTER_BITS)
    raise TypeError(f"device: a provider (SimCamera, PtpIpTransport), an address or None "
                    f"expected, {type(device).__name__} given")


class _Buffer:
    """One buffer of the session and its recorded size."""

    def __init__(self, pointer: str, size: str) -> None:
        self.pointer, self.size = pointer, size

    def __set_name__(self, owner, name: str) -> None:
        self.name = "_" + name

    def __get__(self, camera: "Camera | None", owner=None):
        if camera is None:
            return self
        return getattr(camera.session, self.size)

    def __set__(self, camera: "Camera", size: int) -> None:
        _arguments.unsigned(self.name[1:], size, 32)
        buffer = ctypes.create_string_buffer(max(size, 1))
        with camera._lock:  # waits for the call in flight, which uses the old buffer
            setattr(camera, self.name, buffer)
            setattr(camera.session, self.pointer, ctypes.addressof(buffer))
            setattr(camera.session, self.size, size)


class Camera(StandardOperations):
    """A session of the SDK on one device.

    ``device`` is what goes into CamSession.device: a :class:`camsdk.SimCamera` or a
    :class:`camsdk.PtpIpTransport` (kept alive by this object, and held open during each
    call), an address as an int (a device the host owns), or None. The session's four buffers are owned here, at the documented
    minimum sizes unless sizes are given; each size can be changed later (a new zeroed
    buffer of that size). The libraries are loaded by file name from ``library_dir``,
    else $CAMSDK_LIBRARY_DIR, else this package's directory, else the platform's own
    search; each is loaded when its operation is first called.

    ``library_suffix`` and ``task_free`` are for the SDK's test builds (libraries named
    NEXAL_<Op>_seam, whose blocks a test allocator frees and counts).

    Every method returns on S_OK and raises a :class:`camsdk.CamsdkError` subclass for
    every other result, S_FALSE included.

    A Camera may be shared between threads: its calls are serialised (one at a time on
    its session), and changing a buffer size or the device waits for the call in flight.
    """

    short_command_size = _Buffer("shortCommand", "shortCommandSize")
    short_response_size = _Buffer("shortResponse", "shortResponseSize")
    long_command_size = _Buffer("longCommand", "longCommandSize")
    long_response_size = _Buffer("longResponse", "longResponseSize")

    def __init__(self, device: object = None, library_dir: os.PathLike | str | None = None, *,
                 short_command_size: int = SHORT_COMMAND_SIZE,
                 short_response_size: int = SHORT_RESPONSE_SIZE,
                 long_command_size: int = LONG_COMMAND_SIZE,
                 long_response_size: int = LONG_RESPONSE_SIZE,
                 library_suffix: str = "",
                 task_free: Callable[[int], None] | None = None) -> None:
        self._lock = threading.Lock()
        self.session = _native.CamSession()
        self._device = _checked_device(device)
        self.short_command_size = short_command_size
        self.short_response_size = short_response_size
        self.long_command_size = long_command_size
        self.long_response_size = long_response_size
        self.library_dir = _libraries.find_directory(library_dir)
        _libraries.check_layout_for(self.library_dir)
        self._suffix = _arguments.text("library_suffix", library_suffix)
        self.task_memory = (_libraries.TaskMemory(task_free) if task_free is not None
                            else _libraries.task_memory)
        self._functions: dict[str, ctypes._CFuncPtr] = {}

    @property
    def device(self) -> object:
        return self._device

    @device.setter
    def device(self, device: object) -> None:
        device = _checked_device(device)
        with self._lock:
            self._device = device

    # The session's bookkeeping, as the latest exchange left it.
    @property
    def last_command_length(self) -> int:
        return self.session.lastCommandLength

    @property
    def last_response_length(self) -> int:
        return self.session.lastResponseLength

    @property
    def long_pair_in_use(self) -> bool:
        return bool(self.session.longPairInUse)

    def _function(self, name: str):
        function = self._functions.get(name)
        if function is None:
            library = _libraries.load(self.library_dir, f"NEXAL_{name[4:]}{self._suffix}")
            function = getattr(library, name)
            function.argtypes = [_P(_native.CamSession)] + _ARGUMENTS[name]
            function.restype = _native.HRESULT
            self._functions[name] = function
        return function

    def _call(self, name: str, *arguments, function=None) -> None:
        with self._lock:
            function = function or self._function(name)
            device = self._device
            # A provider stays open until the call returns (a closed one refuses it).
            provider = device if isinstance(device, Provider) else None
            address = provider._enter_device() if provider is not None else device
            try:
                self.session.device = address
                self.session.exchangeStarted = 0
                hresult = function(ctypes.byref(self.session), *arguments)
                started = bool(self.session.exchangeStarted)
                # The response buffer's size of the pair the call used, for an answer
                # that did not fit it.
                size = (self.session.longResponseSize if self.session.longPairInUse
                        else self.session.shortResponseSize)
            finally:
                if provider is not None:
                    provider._leave()
        error = error_for(name, hresult, started, size)
        if error is not None:
            raise error

    # ---- the ten operations -----------------------------------------------------------

    def snap_command(self, snap: int) -> None:
        """nxl_SnapCommand: sends the snap command with the 16-bit value ``snap``, as it is
        (what a value asks for is the camera's; the demo and the examples send 0x0102)."""
        _arguments.unsigned("snap", snap, 16)
        self._call("nxl_SnapCommand", ctypes.byref(ctypes.c_uint16(snap)))

    def set_cam_clock_adj(self, adjustment: ClockAdjustment) -> None:
        """nxl_SetCamClockAdj: sends the clock adjustment unchanged."""
        self._call("nxl_SetCamClockAdj", ctypes.byref(_record("adjustment", adjustment, ClockAdjustment)))

    def set_cam_data_grp1(self, group: Group1) -> None:
        """nxl_SetCamDataGrp1: sends settings group 1 (the fields its mask marks)."""
        self._call("nxl_SetCamDataGrp1", ctypes.byref(_record("group", group, Group1)))

    def get_cam_data_grp1(self, base: Group1 | None = None) -> Group1:
        """nxl_GetCamDataGrp1: reads settings group 1. The result's mask is the camera's,
        the fields it marks are the camera's, and the others are those of ``base``
        (zero when no base is given). ``base`` itself is not changed."""
        record = _record("base", Group1() if base is None else base, Group1)
        self._call("nxl_GetCamDataGrp1", ctypes.byref(record))
        return Group1.from_c(record)

    def set_cam_data_grp2(self, group: Group2) -> None:
        """nxl_SetCamDataGrp2: sends settings group 2."""
        self._call("nxl_SetCamDataGrp2", ctypes.byref(_record("group", group, Group2)))

    def set_cam_data_grp4(self, group: Group4) -> None:
        """nxl_SetCamDataGrp4: sends settings group 4 (mask bits 14 and 15 as they are)."""
        self._call("nxl_SetCamDataGrp4", ctypes.byref(_record("group", group, Group4)))

    def get_cam_data_group_movie(self) -> list[TagEntry]:
        """nxl_GetCamDataGroupMovie: reads the movie data group's entries."""
        return self._read_list("nxl_GetCamDataGroupMovie")

    def config_api(self) -> list[TagEntry]:
        """nxl_ConfigAPI: reads the camera's configuration list."""
        return self._read_list("nxl_ConfigAPI")

    def set_cam_data_group_focus(self, entries: Sequence[TagEntry]) -> None:
        """nxl_SetCamDataGroupFocus: sends ``entries`` as the focus data group.

        Each entry's value must hold at least count * element size bytes (a ValueError
        otherwise: the SDK would read that many); an entry with a count and no value, or
        a type above 12, is the SDK's to refuse (InvalidArgument)."""
        if not isinstance(entries, (list, tuple)):
            raise TypeError(f"entries: a list of TagEntry expected, "
                            f"{type(entries).__name__} given")
        entries = list(entries)  # another thread may change the caller's list
        array = (_native.TagEntry * max(len(entries), 1))()
        keep = []  # the value buffers, alive until the call returns
        for i, entry in enumerate(entries):
            _arguments.instance(f"entries[{i}]", entry, TagEntry)
            for name, bits in (("tag", 16), ("type", 16), ("count", 32)):
                _arguments.unsigned(f"entries[{i}].{name}", getattr(entry, name), bits)
            data = (None if entry.value is None
                    else _arguments.byte_string(f"entries[{i}].value", entry.value))
            if data is not None and entry.type < len(ELEMENT_SIZES):
                need = entry.count * ELEMENT_SIZES[entry.type]
                if len(data) < need:
                    raise ValueError(f"entries[{i}]: {len(data)} value bytes, "
                                     f"{need} needed for {entry.count} elements")
            value = None
            if data is not None:
                value = ctypes.create_string_buffer(data, max(len(data), 1))
                keep.append(value)
            array[i] = _native.TagEntry(entry.tag, entry.type, entry.count,
                                        ctypes.addressof(value) if value is not None else None)
        c_list = _native.TagEntryList(len(entries), array)
        self._call("nxl_SetCamDataGroupFocus", ctypes.byref(c_list))

    def get_movie_file_info(self, request: int = 0, capacity: int = 64,
                            movies: bool = True) -> FileListing:
        """nxl_GetMovieFileInfo: lists the camera's files.

        ``request`` is the command's parameter, sent as it is (its meaning is the
        camera's; 0, the default, as the demo and the examples send); up to ``capacity``
        files are decoded; with ``movies`` the movie files' extra records are decoded
        too."""
        _arguments.unsigned("request", request, 32)
        _arguments.unsigned("capacity", capacity, 31)
        _arguments.instance("movies", movies, bool)
        records = (_native.FileInfoRecord * max(capacity, 1))()
        movie_records = (_native.MovieInfoRecord * max(capacity, 1))() if movies else None
        count = ctypes.c_int32(0)
        data = _P(ctypes.c_uint8)()
        length = ctypes.c_uint32(0)
        self._call("nxl_GetMovieFileInfo", request, records, capacity, ctypes.byref(count),
                   movie_records, ctypes.byref(data), ctypes.byref(length))
        filled = max(0, min(count.value, capacity))
        files = [FileInfo.from_c(records[i]) for i in range(filled)]
        movie_list: list[MovieInfo | None] = [
            MovieInfo.from_c(movie_records[i]) if movies and f.type_tag.startswith(b"MOV")
            else None
            for i, f in enumerate(files)]
        raw = ctypes.string_at(data, max(0, length.value - _HEADER)) if data else b""
        return FileListing(count.value, files, movie_list, raw)

    def _read_list(self, name: str) -> list[TagEntry]:
        c_list = _native.TagEntryList(0, None)
        self._call(name, ctypes.byref(c_list))
        return self._take_list(c_list)

    def _take_list(self, c_list: _native.TagEntryList) -> list[TagEntry]:
        """Copies a list the SDK returned into Python objects and frees it, values first,
        whatever happens while copying."""
        memory = self.task_memory
        entries_address = ctypes.cast(c_list.entries, ctypes.c_void_p).value
        memory.take(entries_address)
        entries = [c_list.entries[i] for i in range(c_list.count)]
        for e in entries:
            memory.take(e.value)
        try:
            return [TagEntry(e.tag, e.type, e.count, entry_value(e)) for e in entries]
        finally:
            for e in entries:
                memory.free(e.value)
            memory.free(entries_address)


def _record(name: str, record: object, cls: type) -> ctypes.Structure:
    """The C record of a caller record of type ``cls`` (TypeError for another type)."""
    return _arguments.instance(name, record, cls).to_c()
