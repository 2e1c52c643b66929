"""The simulated camera (camsim.h) through its C interface."""
from __future__ import annotations

import ctypes
import enum
import os
import threading
from typing import Any

from . import _arguments, _libraries, _native
from ._provider import Provider
from ._transport import _Event, _event, Event
from .records import ClockAdjustment, entry_value, Group1, Group2, Group4, TagEntry



class Answer(enum.IntEnum):
    """How the simulated camera spoils its read data (SimCamera.fault_answer)."""

    WHOLE = 0
    CUT = 1
    BAD_CHECKSUM = 2


ANSWER_WHOLE, ANSWER_CUT, ANSWER_BAD_CHECKSUM = list(Answer)


class NetworkFault(enum.IntEnum):
    """How the camera's PTP/IP responder misbehaves (SimCamera.fault_network)."""

    NONE = 0
    CLOSE_MID_DATA = 1
    STALL = 2
    SHORT_LENGTH = 3
    HUGE_LENGTH = 4
    WRONG_TRANSACTION = 5
    OVERRUN = 6
    INIT_FAIL = 7
    PROBE = 8
    EVENTS = 9


NET_NONE, NET_CLOSE_MID_DATA, NET_STALL, NET_SHORT_LENGTH, NET_HUGE_LENGTH = list(NetworkFault)[:5]
NET_WRONG_TRANSACTION, NET_OVERRUN, NET_INIT_FAIL, NET_PROBE, NET_EVENTS = list(NetworkFault)[5:]

class CaptureBehaviour(enum.IntEnum):
    """How a capture shows on the event channel (SimCamera.capture_behaviour), camsim.h's
    CAMSIM_CAPTURE_ values."""

    OBJECTS = 1
    DUPLICATE_ADDED = 2
    COMPLETE_EVERY_MS = 3


CAPTURE_OBJECTS, CAPTURE_DUPLICATE_ADDED, CAPTURE_COMPLETE_EVERY_MS = list(CaptureBehaviour)

_P = ctypes.POINTER
_u16, _u32, _ptr = ctypes.c_uint16, ctypes.c_uint32, ctypes.c_void_p

#: Every function of camsim.h: result type and argument types after the first (the camera
#: or the server).
FUNCTIONS: dict[str, tuple[Any, list[Any] | None]] = {
    "camsim_create": (_ptr, None),
    "camsim_destroy": (None, []),
    "camsim_device": (_ptr, []),
    "camsim_fault_response_code": (None, [_u16]),
    "camsim_fault_escape_result": (None, [_native.HRESULT]),
    "camsim_fault_reported_count": (None, [_u32]),
    "camsim_fault_answer": (None, [_u32]),
    "camsim_fault_network": (None, [_u32]),
    "camsim_capture_behaviour": (None, [_u32, _u32]),
    "camsim_clear_faults": (None, []),
    "camsim_read_event": (_native.HRESULT, [_P(_Event), _u32]),
    "camsim_exchanges": (_u32, []),
    "camsim_snap_value": (_u16, []),
    "camsim_snap_count": (_u32, []),
    "camsim_clock": (None, [_P(_native.CamClockAdj)]),
    "camsim_clock_adjustments": (_u32, []),
    "camsim_group1": (None, [_P(_native.CamDataGrp1)]),
    "camsim_group2": (None, [_P(_native.CamDataGrp2)]),
    "camsim_group4": (None, [_P(_native.CamDataGrp4)]),
    "camsim_focus_count": (_u32, []),
    "camsim_focus_entry": (ctypes.c_int, [_u32, _P(_native.TagEntry)]),
    "camsim_focus_writes": (_u32, []),
    "camsim_file_count": (_u32, []),
    "camsim_file_request": (_u32, []),
    "camsim_file_listings": (_u32, []),
    "camsim_listen": (_ptr, [ctypes.c_char_p, _u16]),
    "camsim_server_port": (_u16, []),
    "camsim_server_probe_responses": (_u32, []),
    "camsim_server_connections": (_u32, []),
    "camsim_server_stop": (None, []),
}


_Library = _libraries.functions_of("camsim", {
    name: (result, [] if arguments is None else [_ptr] + arguments)
    for name, (result, arguments) in FUNCTIONS.items()})
_libraries_by_dir: dict[object, Any] = {}
_live_lock = threading.Lock()


def _count_live(change: int) -> None:
    with _live_lock:
        SimCamera.live += change


class SimCamera(Provider):
    """A simulated camera: put it (or its ``device``) into a Camera.

    It answers every operation from its own state, keeps what it is sent, and its fault
    switches make it misbehave. ``close()`` (or leaving a ``with`` block) destroys it,
    after the calls through it that are in flight have returned; so does garbage
    collection. ``SimCamera.live`` counts the cameras not yet destroyed.
    """

    live = 0
    _kind = "simulated camera"

    def __init__(self, library_dir: os.PathLike[str] | str | None = None) -> None:
        directory = _libraries.find_directory(library_dir)
        _libraries.check_layout_for(directory)
        lib = _libraries_by_dir.get(directory)
        if lib is None:
            lib = _libraries_by_dir[directory] = _Library(directory)
        self._lib = lib
        self._servers: list[SimServer] = []
        camera = lib.camsim_create()
        if not camera:
            raise MemoryError("camsim_create: out of memory")
        super().__init__(camera, lib.camsim_destroy, lib.camsim_device(camera))
        _count_live(+1)

    @property
    def device(self) -> int:
        """The address to put into CamSession.device (ValueError once closed)."""
        with self._use():
            return self._device

    def _closing(self) -> None:
        # Its servers answer from threads of their own: they stop before it goes.
        for server in self._servers:
            server.close()
        self._servers.clear()
        _count_live(-1)

    def _run(self, name: str, *arguments: Any) -> Any:
        with self._use() as camera:
            return getattr(self._lib, name)(camera, *arguments)

    def _count(self, name: str) -> int:
        return int(self._run(name))

    # ---- fault switches ---------------------------------------------------------------

    def fault_response_code(self, code: int) -> None:
        """Answers every command with this PTP response code."""
        self._run("camsim_fault_response_code", _arguments.unsigned("code", code, 16))

    def fault_escape_result(self, result: int) -> None:
        """Escape returns this HRESULT (given signed or as its unsigned 32-bit number)."""
        if not isinstance(result, int) or isinstance(result, bool):
            raise TypeError(f"result: an int expected, {type(result).__name__} given")
        if not -(1 << 31) <= result < 1 << 32:
            raise ValueError(f"result: {result!r} is not a 32-bit HRESULT")
        self._run("camsim_fault_escape_result", ctypes.c_int32(result).value)

    def fault_reported_count(self, count: int) -> None:
        """Escape reports this byte count instead of the bytes it wrote."""
        self._run("camsim_fault_reported_count", _arguments.unsigned("count", count, 32))

    def fault_answer(self, kind: int) -> None:
        """Spoils the read data: ANSWER_WHOLE, ANSWER_CUT or ANSWER_BAD_CHECKSUM."""
        self._run("camsim_fault_answer", _arguments.unsigned("kind", kind, 32))

    def fault_network(self, kind: int) -> None:
        """How its PTP/IP responder misbehaves: one of the NET_ constants."""
        self._run("camsim_fault_network", _arguments.unsigned("kind", kind, 32))

    def capture_behaviour(self, behaviour: int, value: int) -> None:
        """How a capture shows on the event channel: one of the CAPTURE_ constants and its
        value (camsim.h); a value out of range is ignored."""
        self._run("camsim_capture_behaviour", _arguments.unsigned("behaviour", behaviour, 32),
                  _arguments.unsigned("value", value, 32))

    def read_event(self, timeout_ms: int | None = None, *,
                   timeout: float | None = None) -> Event | None:
        """The next event the camera raised for the in-process host, waiting up to
        ``timeout`` seconds (``timeout_ms`` milliseconds, the earlier name; 0 when neither
        is given) for one; None when none came."""
        wait = _arguments.milliseconds("timeout", timeout, "timeout_ms", timeout_ms, 0)
        event = _Event()
        if self._run("camsim_read_event", ctypes.byref(event), wait) != 0:
            return None
        return _event(event)

    def clear_faults(self) -> None:
        """Clears every fault switch, the network's included."""
        self._run("camsim_clear_faults")

    def listen(self, address: str = "127.0.0.1", port: int = 0) -> "SimServer":
        """Serves this camera over PTP/IP on ``address`` (numeric) and ``port`` (0: any
        free port, see ``SimServer.port``) until the server is stopped. Stop the server
        before closing the camera (closing the camera stops its servers first)."""
        host = _arguments.text("address", address).encode("ascii")
        _arguments.unsigned("port", port, 16)
        with self._use() as camera:
            server = self._lib.camsim_listen(camera, host, port)
            if not server:
                raise OSError(f"camsim_listen: cannot listen on {address} port {port}")
            served = SimServer(self, server)
            self._servers.append(served)
            return served

    # ---- what it holds and saw --------------------------------------------------------

    @property
    def exchanges(self) -> int:
        return self._count("camsim_exchanges")

    @property
    def snap_value(self) -> int:
        return self._count("camsim_snap_value")

    @property
    def snap_count(self) -> int:
        return self._count("camsim_snap_count")

    def clock(self) -> ClockAdjustment:
        record = _native.CamClockAdj()
        self._run("camsim_clock", ctypes.byref(record))
        return ClockAdjustment.from_c(record)

    @property
    def clock_adjustments(self) -> int:
        return self._count("camsim_clock_adjustments")

    def group1(self) -> Group1:
        record = _native.CamDataGrp1()
        self._run("camsim_group1", ctypes.byref(record))
        return Group1.from_c(record)

    def group2(self) -> Group2:
        record = _native.CamDataGrp2()
        self._run("camsim_group2", ctypes.byref(record))
        return Group2.from_c(record)

    def group4(self) -> Group4:
        record = _native.CamDataGrp4()
        self._run("camsim_group4", ctypes.byref(record))
        return Group4.from_c(record)

    def focus_entries(self) -> list[TagEntry]:
        """The entries of the latest focus write the camera accepted (copies)."""
        entries = []
        for i in range(self._run("camsim_focus_count")):
            e = _native.TagEntry()
            if not self._run("camsim_focus_entry", i, ctypes.byref(e)):
                break
            entries.append(TagEntry(e.tag, e.type, e.count, entry_value(e)))
        return entries

    @property
    def focus_writes(self) -> int:
        return self._count("camsim_focus_writes")

    @property
    def file_count(self) -> int:
        return self._count("camsim_file_count")

    @property
    def file_request(self) -> int:
        return self._count("camsim_file_request")

    @property
    def file_listings(self) -> int:
        return self._count("camsim_file_listings")


class SimServer(Provider):
    """A simulated camera served over PTP/IP (SimCamera.listen). ``stop()`` (or leaving a
    ``with`` block) stops it and closes its connections."""

    _kind = "simulated camera's server"

    def __init__(self, camera: SimCamera, server: int) -> None:
        self._lib = camera._lib
        super().__init__(server, self._lib.camsim_server_stop, 0)
        #: The TCP port it listens on.
        self.port: int = self._lib.camsim_server_port(server)

    def stop(self) -> None:
        self.close()

    def _run(self, name: str) -> int:
        with self._use() as server:
            return int(getattr(self._lib, name)(server))

    @property
    def probe_responses(self) -> int:
        """The Probe Responses it received."""
        return self._run("camsim_server_probe_responses")

    @property
    def connections(self) -> int:
        """The initiators that completed both Inits."""
        return self._run("camsim_server_connections")
