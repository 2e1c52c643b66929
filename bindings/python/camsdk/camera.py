"""The Camera: one session of the SDK, its buffers, and one method per operation."""
from __future__ import annotations

import ctypes
import os
from typing import Callable, Sequence

from . import _libraries, _native
from .errors import error_for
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


def _device_address(device: object) -> int | None:
    if device is None or isinstance(device, int):
        return device
    return int(getattr(device, "device"))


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
        if not isinstance(size, int) or not 0 <= size < 1 << 32:
            raise ValueError(f"{self.name[1:]}: {size!r} is not a 32-bit size")
        buffer = ctypes.create_string_buffer(max(size, 1))
        setattr(camera, self.name, buffer)
        setattr(camera.session, self.pointer, ctypes.addressof(buffer))
        setattr(camera.session, self.size, size)


class Camera:
    """A session of the SDK on one device.

    ``device`` is what goes into CamSession.device: a :class:`camsdk.SimCamera` (kept
    alive by this object), another provider's object with a ``device`` address, or an
    address as an int. The session's four buffers are owned here, at the documented
    minimum sizes unless sizes are given; each size can be changed later (a new zeroed
    buffer of that size). The libraries are loaded by file name from ``library_dir``,
    else $CAMSDK_LIBRARY_DIR, else this package's directory, else the platform's own
    search; each is loaded when its operation is first called.

    ``library_suffix`` and ``task_free`` are for the SDK's test builds (libraries named
    NEXAL_<Op>_seam, whose blocks a test allocator frees and counts).

    Every method returns on S_OK and raises a :class:`camsdk.CamsdkError` subclass for
    every other result, S_FALSE included. Calls on one Camera must not overlap.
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
        self.session = _native.CamSession()
        self._device = device
        self.session.device = _device_address(device)
        self.short_command_size = short_command_size
        self.short_response_size = short_response_size
        self.long_command_size = long_command_size
        self.long_response_size = long_response_size
        self.library_dir = _libraries.find_directory(library_dir)
        _libraries.check_layout_for(self.library_dir)
        self._suffix = library_suffix
        self.task_memory = (_libraries.TaskMemory(task_free) if task_free is not None
                            else _libraries.task_memory)
        self._functions: dict[str, ctypes._CFuncPtr] = {}

    @property
    def device(self) -> object:
        return self._device

    @device.setter
    def device(self, device: object) -> None:
        self._device = device
        self.session.device = _device_address(device)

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

    def _call(self, name: str, *arguments) -> None:
        # The device's address, afresh: a provider that was closed refuses to give one.
        self.session.device = _device_address(self._device)
        self.session.exchangeStarted = 0
        hresult = self._function(name)(ctypes.byref(self.session), *arguments)
        session = self.session
        error = error_for(name, hresult, bool(session.exchangeStarted),
                          session.longResponseSize if session.longPairInUse
                          else session.shortResponseSize)
        if error is not None:
            raise error

    # ---- the ten operations -----------------------------------------------------------

    def snap_command(self, snap: int) -> None:
        """nxl_SnapCommand: sends the snap command with the 16-bit value ``snap``."""
        if not isinstance(snap, int) or not 0 <= snap <= 0xFFFF:
            raise ValueError(f"snap: {snap!r} is not a 16-bit value")
        self._call("nxl_SnapCommand", ctypes.byref(ctypes.c_uint16(snap)))

    def set_cam_clock_adj(self, adjustment: ClockAdjustment) -> None:
        """nxl_SetCamClockAdj: sends the clock adjustment unchanged."""
        self._call("nxl_SetCamClockAdj", ctypes.byref(adjustment.to_c()))

    def set_cam_data_grp1(self, group: Group1) -> None:
        """nxl_SetCamDataGrp1: sends settings group 1 (the fields its mask marks)."""
        self._call("nxl_SetCamDataGrp1", ctypes.byref(group.to_c()))

    def get_cam_data_grp1(self, base: Group1 | None = None) -> Group1:
        """nxl_GetCamDataGrp1: reads settings group 1. The result's mask is the camera's,
        the fields it marks are the camera's, and the others are those of ``base``
        (zero when no base is given). ``base`` itself is not changed."""
        record = (base or Group1()).to_c()
        self._call("nxl_GetCamDataGrp1", ctypes.byref(record))
        return Group1.from_c(record)

    def set_cam_data_grp2(self, group: Group2) -> None:
        """nxl_SetCamDataGrp2: sends settings group 2."""
        self._call("nxl_SetCamDataGrp2", ctypes.byref(group.to_c()))

    def set_cam_data_grp4(self, group: Group4) -> None:
        """nxl_SetCamDataGrp4: sends settings group 4 (mask bits 14 and 15 as they are)."""
        self._call("nxl_SetCamDataGrp4", ctypes.byref(group.to_c()))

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
        array = (_native.TagEntry * max(len(entries), 1))()
        keep = []  # the value buffers, alive until the call returns
        for i, entry in enumerate(entries):
            for name, bits in (("tag", 16), ("type", 16), ("count", 32)):
                number = getattr(entry, name)
                if not isinstance(number, int) or not 0 <= number < 1 << bits:
                    raise ValueError(f"entries[{i}].{name}: {number!r} is not a {bits}-bit number")
            if entry.value is not None and entry.type < len(ELEMENT_SIZES):
                need = entry.count * ELEMENT_SIZES[entry.type]
                if len(entry.value) < need:
                    raise ValueError(f"entries[{i}]: {len(entry.value)} value bytes, "
                                     f"{need} needed for {entry.count} elements")
            value = None
            if entry.value is not None:
                value = ctypes.create_string_buffer(bytes(entry.value), max(len(entry.value), 1))
                keep.append(value)
            array[i] = _native.TagEntry(entry.tag, entry.type, entry.count,
                                        ctypes.addressof(value) if value is not None else None)
        c_list = _native.TagEntryList(len(entries), array)
        self._call("nxl_SetCamDataGroupFocus", ctypes.byref(c_list))

    def get_movie_file_info(self, request: int = 0, capacity: int = 64,
                            movies: bool = True) -> FileListing:
        """nxl_GetMovieFileInfo: lists the camera's files.

        ``request`` is the command's parameter; up to ``capacity`` files are decoded;
        with ``movies`` the movie files' extra records are decoded too."""
        if not isinstance(request, int) or not 0 <= request < 1 << 32:
            raise ValueError(f"request: {request!r} is not a 32-bit value")
        if not isinstance(capacity, int) or not 0 <= capacity < 1 << 31:
            raise ValueError(f"capacity: {capacity!r} is not a record count")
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
