"""The simulated camera (camsim.h) through its C interface."""
from __future__ import annotations

import ctypes
import os

from . import _libraries, _native
from .records import ClockAdjustment, entry_value, Group1, Group2, Group4, TagEntry

ANSWER_WHOLE = 0
ANSWER_CUT = 1
ANSWER_BAD_CHECKSUM = 2

#: How the camera's PTP/IP responder misbehaves (SimCamera.fault_network).
NET_NONE, NET_CLOSE_MID_DATA, NET_STALL, NET_SHORT_LENGTH, NET_HUGE_LENGTH = range(5)
NET_WRONG_TRANSACTION, NET_OVERRUN, NET_INIT_FAIL, NET_PROBE, NET_EVENTS = range(5, 10)

_P = ctypes.POINTER
_u16, _u32, _ptr = ctypes.c_uint16, ctypes.c_uint32, ctypes.c_void_p

#: Every function of camsim.h: result type and argument types after the first (the camera
#: or the server).
FUNCTIONS: dict[str, tuple] = {
    "camsim_create": (_ptr, None),
    "camsim_destroy": (None, []),
    "camsim_device": (_ptr, []),
    "camsim_fault_response_code": (None, [_u16]),
    "camsim_fault_escape_result": (None, [_native.HRESULT]),
    "camsim_fault_reported_count": (None, [_u32]),
    "camsim_fault_answer": (None, [_u32]),
    "camsim_fault_network": (None, [_u32]),
    "camsim_clear_faults": (None, []),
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


class _Library:
    def __init__(self, directory) -> None:
        handle = _libraries.load(directory, "camsim")
        for name, (result, arguments) in FUNCTIONS.items():
            function = getattr(handle, name)
            function.restype = result
            function.argtypes = [] if arguments is None else [_ptr] + arguments
            setattr(self, name, function)


_libraries_by_dir: dict = {}


class SimCamera:
    """A simulated camera: put it (or its ``device``) into a Camera.

    It answers every operation from its own state, keeps what it is sent, and its fault
    switches make it misbehave. ``close()`` (or leaving a ``with`` block) destroys it;
    so does garbage collection. ``SimCamera.live`` counts the cameras not yet destroyed.
    """

    live = 0

    def __init__(self, library_dir: os.PathLike | str | None = None) -> None:
        self._camera = None
        self._servers: list[SimServer] = []
        directory = _libraries.find_directory(library_dir)
        _libraries.check_layout_for(directory)
        lib = _libraries_by_dir.get(directory)
        if lib is None:
            lib = _libraries_by_dir[directory] = _Library(directory)
        self._lib = lib
        self._camera = lib.camsim_create()
        if not self._camera:
            raise MemoryError("camsim_create: out of memory")
        SimCamera.live += 1
        self._device: int = lib.camsim_device(self._camera)

    @property
    def device(self) -> int:
        """The address to put into CamSession.device (ValueError once closed)."""
        self._handle()
        return self._device

    def close(self) -> None:
        """Destroys the camera (its servers first). A Camera whose session uses it
        refuses to run afterwards."""
        for server in self._servers:
            server.stop()
        self._servers.clear()
        if self._camera:
            self._lib.camsim_destroy(self._camera)
            self._camera = None
            SimCamera.live -= 1

    def __enter__(self) -> "SimCamera":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def _handle(self):
        if not self._camera:
            raise ValueError("the simulated camera is closed")
        return self._camera

    # ---- fault switches ---------------------------------------------------------------

    def fault_response_code(self, code: int) -> None:
        """Answers every command with this PTP response code."""
        self._lib.camsim_fault_response_code(self._handle(), code)

    def fault_escape_result(self, result: int) -> None:
        """Escape returns this HRESULT (given signed or as its unsigned 32-bit number)."""
        self._lib.camsim_fault_escape_result(self._handle(), ctypes.c_int32(result).value)

    def fault_reported_count(self, count: int) -> None:
        """Escape reports this byte count instead of the bytes it wrote."""
        self._lib.camsim_fault_reported_count(self._handle(), count)

    def fault_answer(self, kind: int) -> None:
        """Spoils the read data: ANSWER_WHOLE, ANSWER_CUT or ANSWER_BAD_CHECKSUM."""
        self._lib.camsim_fault_answer(self._handle(), kind)

    def fault_network(self, kind: int) -> None:
        """How its PTP/IP responder misbehaves: one of the NET_ constants."""
        self._lib.camsim_fault_network(self._handle(), kind)

    def clear_faults(self) -> None:
        """Clears every fault switch, the network's included."""
        self._lib.camsim_clear_faults(self._handle())

    def listen(self, address: str = "127.0.0.1", port: int = 0) -> "SimServer":
        """Serves this camera over PTP/IP on ``address`` (numeric) and ``port`` (0: any
        free port, see ``SimServer.port``) until the server is stopped. Stop the server
        before closing the camera (closing the camera stops its servers first)."""
        server = self._lib.camsim_listen(self._handle(), address.encode("ascii"), port)
        if not server:
            raise OSError(f"camsim_listen: cannot listen on {address} port {port}")
        served = SimServer(self, server)
        self._servers.append(served)
        return served

    # ---- what it holds and saw --------------------------------------------------------

    @property
    def exchanges(self) -> int:
        return self._lib.camsim_exchanges(self._handle())

    @property
    def snap_value(self) -> int:
        return self._lib.camsim_snap_value(self._handle())

    @property
    def snap_count(self) -> int:
        return self._lib.camsim_snap_count(self._handle())

    def clock(self) -> ClockAdjustment:
        record = _native.CamClockAdj()
        self._lib.camsim_clock(self._handle(), ctypes.byref(record))
        return ClockAdjustment.from_c(record)

    @property
    def clock_adjustments(self) -> int:
        return self._lib.camsim_clock_adjustments(self._handle())

    def group1(self) -> Group1:
        record = _native.CamDataGrp1()
        self._lib.camsim_group1(self._handle(), ctypes.byref(record))
        return Group1.from_c(record)

    def group2(self) -> Group2:
        record = _native.CamDataGrp2()
        self._lib.camsim_group2(self._handle(), ctypes.byref(record))
        return Group2.from_c(record)

    def group4(self) -> Group4:
        record = _native.CamDataGrp4()
        self._lib.camsim_group4(self._handle(), ctypes.byref(record))
        return Group4.from_c(record)

    def focus_entries(self) -> list[TagEntry]:
        """The entries of the latest focus write the camera accepted (copies)."""
        entries = []
        for i in range(self._lib.camsim_focus_count(self._handle())):
            e = _native.TagEntry()
            if not self._lib.camsim_focus_entry(self._handle(), i, ctypes.byref(e)):
                break
            entries.append(TagEntry(e.tag, e.type, e.count, entry_value(e)))
        return entries

    @property
    def focus_writes(self) -> int:
        return self._lib.camsim_focus_writes(self._handle())

    @property
    def file_count(self) -> int:
        return self._lib.camsim_file_count(self._handle())

    @property
    def file_request(self) -> int:
        return self._lib.camsim_file_request(self._handle())

    @property
    def file_listings(self) -> int:
        return self._lib.camsim_file_listings(self._handle())


class SimServer:
    """A simulated camera served over PTP/IP (SimCamera.listen). ``stop()`` (or leaving a
    ``with`` block) stops it and closes its connections."""

    def __init__(self, camera: SimCamera, server: int) -> None:
        self._lib = camera._lib
        self._server = server
        #: The TCP port it listens on.
        self.port: int = self._lib.camsim_server_port(server)

    def stop(self) -> None:
        if self._server:
            self._lib.camsim_server_stop(self._server)
            self._server = None

    def __enter__(self) -> "SimServer":
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def _handle(self):
        if not self._server:
            raise ValueError("the simulated camera's server is stopped")
        return self._server

    @property
    def probe_responses(self) -> int:
        """The Probe Responses it received."""
        return self._lib.camsim_server_probe_responses(self._handle())

    @property
    def connections(self) -> int:
        """The initiators that completed both Inits."""
        return self._lib.camsim_server_connections(self._handle())
