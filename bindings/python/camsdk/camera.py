"""The Camera: one session of the SDK, its buffers, and one method per operation."""
from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Callable, Sequence, TypeVar, overload

from . import _arguments, _libraries, _native
from ._provider import Provider
from .errors import ReentrantCallError, error_for
from .standard import PTP_ARGUMENTS, StandardOperations
from .records import (ELEMENT_SIZES, ClockAdjustment, FileListing, Group1, Group2,
                      Group4, Listed, TagEntry, decode_listing, entry_value)

_P = ctypes.POINTER

#: Each function's argument types after the session.
_ARGUMENTS: dict[str, list[Any]] = {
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
                             _P(ctypes.c_void_p), _P(ctypes.c_uint32)],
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
_T = TypeVar("_T")

#: The largest buffer or record array the binding allocates: a size whose bytes do not fit
#: a signed 32-bit count is refused (ValueError), never allocated.
MAX_BLOCK = (1 << 31) - 1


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
        self.name = ""

    def __set_name__(self, owner: type, name: str) -> None:
        self.name = name

    @overload
    def __get__(self, camera: None, owner: type | None = None) -> "_Buffer": ...

    @overload
    def __get__(self, camera: "Camera", owner: type | None = None) -> int: ...

    def __get__(self, camera: "Camera | None", owner: type | None = None) -> "int | _Buffer":
        if camera is None:
            return self
        return int(getattr(camera._session, self.size))

    def __set__(self, camera: "Camera", size: int) -> None:
        _arguments.unsigned(self.name, size, 32)
        if size > MAX_BLOCK:
            raise ValueError(f"{self.name}: {size} bytes is above the {MAX_BLOCK} a buffer "
                             f"may hold")
        try:
            buffer = ctypes.create_string_buffer(max(size, 1))
        except MemoryError:
            raise MemoryError(f"{self.name}: no memory for a buffer of {size} bytes") from None
        def install() -> None:
            camera._buffers[self.name] = buffer
            setattr(camera._session, self.pointer, ctypes.addressof(buffer))
            setattr(camera._session, self.size, size)
            if self.pointer == "longResponse":  # answers are copied out through a view
                camera._long_at = ctypes.addressof(buffer)
                camera._long_view = memoryview(buffer).cast("B")

        camera._with_session(self.name, install)  # after the call in flight, on the old one


class Camera(StandardOperations):
    """A session of the SDK on one device.

    ``device`` is what goes into CamSession.device: a :class:`camsdk.SimCamera` or a
    :class:`camsdk.PtpIpTransport` (kept alive by this object, and held open during each
    call), an address as an int (a device the host owns), or None. The session's four
    buffers are owned here, at the documented minimum sizes unless sizes are given; each
    size can be changed later (a new zeroed buffer of that size, at most 2**31 - 1 bytes).
    The libraries are loaded by file name from ``library_dir``, else
    $CAMSDK_LIBRARY_DIR, else this package's directory, else the platform's own search;
    each is loaded when its operation is first called.

    ``library_suffix`` and ``task_free`` are for the SDK's test builds (libraries named
    NEXAL_<Op>_seam, whose blocks a test allocator frees and counts).

    Every method returns on S_OK and raises a :class:`camsdk.CamsdkError` subclass for
    every other result, S_FALSE included.

    A Camera may be shared between threads: its calls are serialised (one at a time on
    its session), and changing a buffer size or the device waits for the call in flight.
    A callback of a call (a download's progress or file) that calls the same Camera gets
    :class:`camsdk.ReentrantCallError`. ``close()`` (or leaving a ``with`` block) waits
    for the call in flight and releases the buffers; the device is the caller's and stays
    open. A closed Camera refuses every call with ValueError.
    """

    short_command_size = _Buffer("shortCommand", "shortCommandSize")
    short_response_size = _Buffer("shortResponse", "shortResponseSize")
    long_command_size = _Buffer("longCommand", "longCommandSize")
    long_response_size = _Buffer("longResponse", "longResponseSize")

    def __init__(self, device: object = None, library_dir: os.PathLike[str] | str | None = None,
                 *, short_command_size: int = SHORT_COMMAND_SIZE,
                 short_response_size: int = SHORT_RESPONSE_SIZE,
                 long_command_size: int = LONG_COMMAND_SIZE,
                 long_response_size: int = LONG_RESPONSE_SIZE,
                 library_suffix: str = "",
                 task_free: Callable[[int], None] | None = None) -> None:
        self._lock = threading.Lock()
        self._owner: int | None = None  # the thread whose call holds the session
        self._closed = False
        self._session = _native.CamSession()
        self._session_ref = ctypes.byref(self._session)
        self._buffers: dict[str, ctypes.Array[ctypes.c_char]] = {}
        self._long_at, self._long_view = 0, memoryview(b"")  # the long response buffer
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
        self._functions: dict[str, Any] = {}
        self._listing = _Listing()

    def __repr__(self) -> str:
        state = "closed" if self._closed else f"on {self._device!r}"
        return (f"<camsdk.Camera {state}, buffers {self.short_command_size}/"
                f"{self.short_response_size}/{self.long_command_size}/"
                f"{self.long_response_size}>")

    # ---- holding the session ------------------------------------------------------------

    def _with_session(self, name: str, work: Callable[[], _T]) -> _T:
        """Runs ``work`` with the session held by this thread alone, and returns what it
        returns. A nested use from the thread that holds it (a callback of the call in
        flight) is refused with ReentrantCallError before it touches the session; a closed
        Camera refuses with ValueError. (``with`` on the lock, and the owner set inside the
        ``try``: a KeyboardInterrupt at any point leaves neither held.)"""
        if self._owner == threading.get_ident():
            raise ReentrantCallError(name)
        with self._lock:
            try:
                self._owner = threading.get_ident()
                if self._closed:
                    raise ValueError(f"{name}: the camera is closed")
                return work()
            finally:
                self._owner = None

    def close(self) -> None:
        """Waits for the call in flight, then releases the session's buffers; every later
        call raises ValueError. The device stays open (it is the caller's). Safe to call
        again."""
        if self._closed:
            return

        def release() -> None:
            self._closed = True
            for pointer in ("shortCommand", "shortResponse", "longCommand", "longResponse"):
                setattr(self._session, pointer, None)
            for size in ("shortCommandSize", "shortResponseSize", "longCommandSize",
                         "longResponseSize"):
                setattr(self._session, size, 0)
            self._buffers.clear()
            self._long_at, self._long_view = 0, memoryview(b"")
            self._listing = _Listing()
            self._device = None

        try:
            self._with_session("close", release)
        except ValueError:
            pass  # closed by another thread meanwhile

    @property
    def closed(self) -> bool:
        return self._closed

    def __enter__(self) -> "Camera":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    @property
    def session(self) -> _native.CamSession:
        """The session record itself (for tools that call the C functions directly; a
        call on it must not overlap one of this Camera's)."""
        session: _native.CamSession = self._session
        return session

    @property
    def device(self) -> object:
        return self._device

    @device.setter
    def device(self, device: object) -> None:
        checked = _checked_device(device)
        self._with_session("device", lambda: setattr(self, "_device", checked))

    # The session's bookkeeping, as the latest exchange left it.
    @property
    def last_command_length(self) -> int:
        return int(self._session.lastCommandLength)

    @property
    def last_response_length(self) -> int:
        return int(self._session.lastResponseLength)

    @property
    def long_pair_in_use(self) -> bool:
        return bool(self._session.longPairInUse)

    def _function(self, name: str) -> Any:
        """The C function ``name``: one of the ten from its own library, a ``camptp_``
        one from the standard operations' library, each loaded when first used."""
        function = self._functions.get(name)
        if function is None:
            if name.startswith("camptp_"):
                library = _libraries.load(self.library_dir, "camptp" + self._suffix)
                arguments = [ctypes.c_void_p] + PTP_ARGUMENTS[name]
            else:
                library = _libraries.load(self.library_dir, f"NEXAL_{name[4:]}{self._suffix}")
                arguments = [_P(_native.CamSession)] + _ARGUMENTS[name]
            function = getattr(library, name)
            function.argtypes = arguments
            function.restype = _native.HRESULT
            self._functions[name] = function
        return function

    def _run(self, name: str, function: Any, *arguments: Any) -> None:
        """Runs one C function on the session, which the caller holds (``_with_session``)."""
        device = self._device
        # A provider stays open until the call returns (a closed one refuses it).
        provider = device if isinstance(device, Provider) else None
        address: object = device
        if provider is not None:
            provider._enter()
            address = provider._device  # for CamSession.device
        session = self._session
        try:
            session.device = address
            session.exchangeStarted = 0
            hresult = function(self._session_ref, *arguments)
        finally:
            if provider is not None:
                provider._leave()
        if hresult == 0:
            return
        error = error_for(name, hresult, bool(session.exchangeStarted),
                          # The response buffer's size of the pair the call used, for an
                          # answer that did not fit it.
                          session.longResponseSize if session.longPairInUse
                          else session.shortResponseSize)
        if error is not None:
            raise error

    def _long_answer(self, address: int | None, size: int) -> bytes:
        """A copy of the ``size`` bytes at ``address``, which the library points into the
        long response buffer: read through the view of it (elsewhere, through ctypes)."""
        if not address or size <= 0:
            return b""
        start = address - self._long_at
        if 0 <= start and start + size <= len(self._long_view):
            return self._long_view[start:start + size].tobytes()
        return ctypes.string_at(address, size)

    def _call(self, name: str, *arguments: Any) -> None:
        self._with_session(name, lambda: self._run(name, self._function(name), *arguments))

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
        files are decoded (at most MAX_LISTING_CAPACITY: its records must fit one block);
        with ``movies`` the movie files' extra records are decoded too. Everything is
        copied before the call lets go of the session."""
        # (The checks of the common case first, inline: a listing is called often.)
        if type(request) is not int or not 0 <= request <= 0xFFFFFFFF:
            _arguments.unsigned("request", request, 32)
        if type(capacity) is not int or not 0 <= capacity <= MAX_LISTING_CAPACITY:
            _arguments.unsigned("capacity", capacity, 31)
            if capacity > MAX_LISTING_CAPACITY:
                raise ValueError(f"capacity: {capacity} records do not fit one block (at most "
                                 f"{MAX_LISTING_CAPACITY})")
        if movies is not True and movies is not False:
            _arguments.instance("movies", movies, bool)
        return self._with_session(_LISTING, lambda: self._listing.run(self, request, capacity,
                                                                      movies))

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


#: The most file records one listing may ask for: its records fit one block.
MAX_LISTING_CAPACITY = MAX_BLOCK // ctypes.sizeof(_native.MovieInfoRecord)
_LISTING = "nxl_GetMovieFileInfo"
_KEPT_CAPACITY = 1024  # record arrays up to this capacity stay with the session
_FILE_SIZE = ctypes.sizeof(_native.FileInfoRecord)
_MOVIE_SIZE = ctypes.sizeof(_native.MovieInfoRecord)
_ZEROS = memoryview(bytes(_KEPT_CAPACITY * _MOVIE_SIZE))


class _Listing:
    """The file listing's records and outputs, kept with the session between calls (the
    session's lock guards them). The records a call filled are zeroed again once read,
    so that every call starts from zeroed records, as with new ones. The records' bytes
    are copied in one piece each and decoded from the copy (records.decode_listing); a
    listing whose bytes are the latest one's gives the same immutable FileInfo and
    MovieInfo objects again, in new lists, and one whose records partly are gives those
    again."""

    def __init__(self) -> None:
        self.capacity = -1
        self.files: Any = None
        self.movies: Any = None
        self.file_bytes = self.movie_bytes = memoryview(b"")
        self.count = ctypes.c_int32(0)
        self.data = ctypes.c_void_p()
        self.length = ctypes.c_uint32(0)
        self.count_ref = ctypes.byref(self.count)
        self.data_ref = ctypes.byref(self.data)
        self.length_ref = ctypes.byref(self.length)
        self._last: Listed | None = None  # the latest listing, as decoded

    def run(self, camera: "Camera", request: int, capacity: int, movies: bool) -> FileListing:
        """One listing into the kept records; the caller holds the session."""
        if capacity != self.capacity or (movies and self.movies is None):
            self._allocate(capacity, movies)
        try:
            camera._run(_LISTING, camera._function(_LISTING), request, self.files, capacity,
                        self.count_ref, self.movies if movies else None, self.data_ref,
                        self.length_ref)
        except BaseException:
            self.clear(capacity, movies)
            raise
        # On S_OK the library wrote the count, the answer and its length (camsdk.h).
        return self.take(camera, capacity, movies)

    def _allocate(self, capacity: int, movies: bool) -> None:
        self.files = (_native.FileInfoRecord * max(capacity, 1))()
        self.movies = (_native.MovieInfoRecord * max(capacity, 1))() if movies else None
        # The records' bytes, read and zeroed without a foreign call.
        self.file_bytes = memoryview(self.files).cast("B")
        self.movie_bytes = (memoryview(self.movies).cast("B") if self.movies is not None
                            else memoryview(b""))
        self.capacity = capacity

    def take(self, camera: "Camera", capacity: int, movies: bool) -> FileListing:
        """The listing as Python objects, copied from the records and the answer."""
        count = self.count.value
        filled = count if count < capacity else capacity
        if filled < 0:
            filled = 0
        packed = self.file_bytes[:filled * _FILE_SIZE].tobytes()
        held = self.movie_bytes[:filled * _MOVIE_SIZE].tobytes() if movies else b""
        last = self._last
        if last is None or last.movies_bytes != held or last.files_bytes != packed:
            last = self._last = decode_listing(packed, held, last)
        raw = camera._long_answer(self.data.value, self.length.value - _HEADER)
        self.clear(filled, movies)
        return FileListing(count, last.files[:], last.movies[:], raw)

    def clear(self, filled: int, movies: bool) -> None:
        if self.capacity > _KEPT_CAPACITY:
            self.capacity, self.files, self.movies = -1, None, None
            return
        if filled > 0:
            self.file_bytes[:filled * _FILE_SIZE] = _ZEROS[:filled * _FILE_SIZE]
            if movies:
                self.movie_bytes[:filled * _MOVIE_SIZE] = _ZEROS[:filled * _MOVIE_SIZE]

def _record(name: str, record: object, cls: type) -> ctypes.Structure:
    """The C record of a caller record of type ``cls`` (TypeError for another type)."""
    c_record: ctypes.Structure = _arguments.instance(name, record, cls).to_c()
    return c_record
