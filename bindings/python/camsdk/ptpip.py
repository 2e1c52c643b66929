"""The PTP/IP transport (camptpip.h): a camera over TCP/IP as a device for a Camera.

    with camsdk.PtpIpTransport("127.0.0.1") as transport:
        camera = camsdk.Camera(transport)
        ...

The transport's own results are raised as :class:`TransportError` subclasses
(``camsdk.TransportError`` and the rest, also named here); the same results returned by an
operation's Escape (a connection that broke during the call) come out of the Camera as
the same classes (:class:`ProtocolError`, :class:`ConnectionClosed`,
:class:`TransportTimeout`, each also a :class:`camsdk.EscapeFailed`) with that HRESULT,
and :meth:`PtpIpTransport.status` then tells the connection is broken until
:meth:`PtpIpTransport.reconnect`.
"""
from __future__ import annotations

import ctypes
import os
import threading
from dataclasses import dataclass

from . import _arguments, _libraries
from ._provider import Provider
from .errors import (CameraRefused, CamsdkError, InvalidArgument, OutOfMemory, S_FALSE, S_OK,
                     E_INVALIDARG, E_OUTOFMEMORY, is_device_result)
# The transport's exceptions live beside the SDK's (camsdk.TransportError ...), so that
# an operation whose connection broke raises them too; they are named here as well.
from .errors import (TRANSPORT_ERRORS, ConnectionClosed, ConnectRefused,  # noqa: F401
                     HostNotFound, InitFailed, ProtocolError, TransportError, TransportTimeout)

DEFAULT_PORT = 15740

E_PROTOCOL = 0x8007003A
E_CLOSED = 0x800704CA
E_TIMEOUT = 0x800705B4
E_INSUFFICIENT_BUFFER = 0x8007007A
E_INIT_FAIL = 0x800710E0
E_CONNECT_REFUSED = 0x800704C9
E_HOST_NOT_FOUND = 0x80072AF9


def _error(operation: str, hresult: int) -> CamsdkError | None:
    hresult &= 0xFFFFFFFF
    if hresult == S_OK:
        return None
    if hresult == E_INVALIDARG:
        return InvalidArgument(operation, hresult)
    if hresult == E_OUTOFMEMORY:
        return OutOfMemory(operation, hresult)
    if is_device_result(hresult):  # OpenSession refused
        return CameraRefused(operation, hresult)
    return TRANSPORT_ERRORS.get(hresult, TransportError)(operation, hresult)


class _Event(ctypes.Structure):
    _fields_ = [("code", ctypes.c_uint16), ("reserved", ctypes.c_uint16),
                ("transactionId", ctypes.c_uint32), ("numParams", ctypes.c_uint32),
                ("params", ctypes.c_uint32 * 3)]


@dataclass
class Event:
    """An event the camera sent: its code, transaction ID and 0 to 3 parameters."""

    code: int
    transaction_id: int
    params: tuple[int, ...]


class _Identity(ctypes.Structure):
    _fields_ = [("guid", ctypes.c_uint8 * 16), ("name", ctypes.c_char * 1024),
                ("protocolVersion", ctypes.c_uint32)]


@dataclass
class Identity:
    """Who is at either end: this host as it introduces itself, or a camera as it
    answered. A host that wants a camera to know it again keeps its GUID (16 bytes,
    made once) and name and connects with them every time."""

    guid: bytes
    name: str
    protocol_version: int = 0x00010000


_HRESULT, _ptr, _u32 = ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32
_EventCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_Event))

_FUNCTIONS = {
    "camptpip_connect": (_HRESULT, [ctypes.c_char_p, _u32, ctypes.POINTER(_ptr)]),
    "camptpip_close": (None, [_ptr]),
    "camptpip_device": (_ptr, [_ptr]),
    "camptpip_set_timeout": (_HRESULT, [_ptr, _u32]),
    "camptpip_status": (_HRESULT, [_ptr]),
    "camptpip_reconnect": (_HRESULT, [_ptr]),
    "camptpip_read_event": (_HRESULT, [_ptr, ctypes.POINTER(_Event), _u32]),
    "camptpip_dropped_events": (_u32, [_ptr]),
    "camptpip_set_event_callback": (_HRESULT, [_ptr, _EventCallback, ctypes.c_void_p]),
    "camptpip_connect_as": (_HRESULT, [ctypes.c_char_p, _u32, ctypes.POINTER(_Identity),
                                       ctypes.POINTER(_ptr)]),
    "camptpip_default_identity": (_HRESULT, [ctypes.POINTER(_Identity)]),
    "camptpip_camera_identity": (_HRESULT, [_ptr, ctypes.POINTER(_Identity)]),
}


class _Library:
    def __init__(self, directory) -> None:
        handle = _libraries.load(directory, "camptpip")
        for name, (result, arguments) in _FUNCTIONS.items():
            function = getattr(handle, name)
            function.restype, function.argtypes = result, arguments
            setattr(self, name, function)


_libraries_by_dir: dict = {}


class PtpIpTransport(Provider):
    """A PTP/IP connection to a camera at ``address`` ("HOST" or "HOST:PORT", an IPv6
    address in brackets when a port follows). Connecting performs both Inits and opens a
    session within ``connect_timeout_ms`` (0: the transport's default). ``device`` is
    what a Camera puts in its session; ``close()`` (or leaving a ``with`` block) waits
    for the calls through it that are in flight, then closes the connection, after which
    a Camera on it refuses to run (ValueError)."""

    _kind = "PTP/IP transport"

    def __init__(self, address: str, connect_timeout_ms: int = 0,
                 library_dir: os.PathLike | str | None = None,
                 identity: Identity | None = None) -> None:
        host = _arguments.text("address", address).encode("utf-8")
        _arguments.unsigned("connect_timeout_ms", connect_timeout_ms, 32)
        directory = _libraries.find_directory(library_dir)
        lib = _libraries_by_dir.get(directory)
        if lib is None:
            lib = _libraries_by_dir[directory] = _Library(directory)
        self._lib = lib
        me = None
        if identity is not None:
            if not isinstance(identity, Identity):
                raise TypeError("identity must be a camsdk.ptpip.Identity")
            if not isinstance(identity.guid, (bytes, bytearray)) or len(identity.guid) != 16:
                raise ValueError("identity.guid must be 16 bytes")
            name = _arguments.text("identity.name", identity.name).encode("utf-8")
            if len(name) >= 1024 or b"\0" in name:
                raise ValueError("identity.name must be at most 255 UTF-16 units, without NUL")
            me = _Identity()
            me.guid[:] = list(identity.guid)
            me.name = name
        transport = _ptr()
        hresult = lib.camptpip_connect_as(host, connect_timeout_ms,
                                          ctypes.byref(me) if me is not None else None,
                                          ctypes.byref(transport))
        error = _error("camptpip_connect", hresult)
        if error is not None:
            raise error
        super().__init__(transport.value, lib.camptpip_close,
                         lib.camptpip_device(transport.value))

    @property
    def device(self) -> int:
        """The address to put into CamSession.device (the same across reconnects)."""
        with self._use():
            return self._device

    def _result(self, name: str, *arguments) -> None:
        with self._use() as transport:
            hresult = getattr(self._lib, name)(transport, *arguments)
        error = _error(name, hresult)
        if error is not None:
            raise error

    def set_timeout(self, operation_timeout_ms: int) -> None:
        """The time one operation may take (0: the transport's default)."""
        self._result("camptpip_set_timeout",
                     _arguments.unsigned("operation_timeout_ms", operation_timeout_ms, 32))

    def status(self) -> int:
        """0 (S_OK) while the connection is in sync, else the result that broke it."""
        with self._use() as transport:
            return self._lib.camptpip_status(transport) & 0xFFFFFFFF

    def reconnect(self) -> None:
        """Connects again to the same address: a new session, the event queue emptied."""
        self._result("camptpip_reconnect")

    def read_event(self, timeout_ms: int = 0) -> Event | None:
        """The oldest queued event, waiting up to ``timeout_ms`` for one; None when none
        came."""
        _arguments.unsigned("timeout_ms", timeout_ms, 32)
        event = _Event()
        with self._use() as transport:
            hresult = self._lib.camptpip_read_event(transport, ctypes.byref(event), timeout_ms)
        if hresult == S_FALSE:
            return None
        error = _error("camptpip_read_event", hresult)
        if error is not None:
            raise error
        return _event(event)

    def _must_not_wait(self) -> bool:
        # set_event_callback(None) on another thread waits for this one's callback.
        return getattr(self, "_event_thread", None) == threading.get_ident()

    @property
    def camera_identity(self) -> Identity:
        """The camera's GUID, friendly name and protocol version from its latest Ack."""
        found = _Identity()
        self._result("camptpip_camera_identity", ctypes.byref(found))
        return Identity(bytes(found.guid), found.name.decode("utf-8", "replace"),
                        found.protocolVersion)

    @staticmethod
    def default_identity(library_dir: os.PathLike | str | None = None) -> Identity:
        """The identity a transport introduces this host with unless given one."""
        directory = _libraries.find_directory(library_dir)
        lib = _libraries_by_dir.get(directory)
        if lib is None:
            lib = _libraries_by_dir[directory] = _Library(directory)
        found = _Identity()
        lib.camptpip_default_identity(ctypes.byref(found))
        return Identity(bytes(found.guid), found.name.decode("utf-8"))

    def set_event_callback(self, callback) -> None:
        """Events without polling: ``callback(event)`` is called with each Event on a
        thread of the transport's own, one at a time and in order; ``None`` stops that
        thread, waiting for a call under way. The callback may use this transport and the
        Cameras on it. An exception it raises cannot cross into C: it goes to
        ``sys.unraisablehook`` and the events go on."""
        if callback is not None and not callable(callback):
            raise TypeError("callback must be callable or None")

        def deliver(_context, event) -> None:
            # ctypes hands what this raises to sys.unraisablehook and returns to C.
            self._event_thread = threading.get_ident()
            callback(_event(event.contents))

        native = _EventCallback(deliver) if callback is not None else _EventCallback()
        # Every callback handed to C stays alive with the transport: one that was
        # replaced may still be running on the transport's thread.
        self.__dict__.setdefault("_event_callbacks", []).append(native)
        self._result("camptpip_set_event_callback", native, None)

    @property
    def dropped_events(self) -> int:
        """Events dropped because the queue was full, since the connection opened."""
        with self._use() as transport:
            return self._lib.camptpip_dropped_events(transport)


def _event(event: _Event) -> Event:
    return Event(event.code, event.transactionId,
                 tuple(event.params[i] for i in range(min(event.numParams, 3))))
