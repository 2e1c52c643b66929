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
from dataclasses import dataclass
from typing import Any

from . import _arguments, _libraries, _native, _transport, errors
from ._transport import Event, _Event, _event  # noqa: F401 - the events' names here too
# The transport's exceptions live beside the SDK's (camsdk.TransportError ...), so that
# an operation whose connection broke raises them too; they are named here as well.
from .errors import (TRANSPORT_ERRORS, ConnectionClosed, ConnectionClosedError,  # noqa: F401
                     ConnectRefused, ConnectRefusedError, HostNotFound, HostNotFoundError,
                     InitFailed, InitFailedError, ProtocolError, TransportError,
                     TransportTimeout, TransportTimeoutError)

DEFAULT_PORT = 15740

# The transport's results by camptpip.h's names (their values are the package's own).
E_PROTOCOL = errors.E_TRANSPORT_PROTOCOL
E_CLOSED = errors.E_TRANSPORT_CLOSED
E_TIMEOUT = errors.E_TRANSPORT_TIMEOUT
E_INSUFFICIENT_BUFFER = errors.E_CAM_INSUFFICIENT_BUFFER
E_INIT_FAIL = errors.E_PTPIP_INIT_FAIL
E_CONNECT_REFUSED = errors.E_PTPIP_CONNECT_REFUSED
E_HOST_NOT_FOUND = errors.E_PTPIP_HOST_NOT_FOUND


_error = _transport.error


_Identity = _native.CamPtpIpIdentity


@dataclass
class Identity:
    """Who is at either end: this host as it introduces itself, or a camera as it
    answered. A host that wants a camera to know it again keeps its GUID (16 bytes,
    made once) and name and connects with them every time."""

    guid: bytes
    name: str
    protocol_version: int = 0x00010000


_HRESULT, _ptr, _u32 = ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32
_FUNCTIONS: dict[str, tuple[Any, list[Any]]] = {
    "camptpip_connect": (_HRESULT, [ctypes.c_char_p, _u32, ctypes.POINTER(_ptr)]),
    "camptpip_close": (None, [_ptr]),
    "camptpip_device": (_ptr, [_ptr]),
    **_transport.functions("camptpip_", _ptr, _HRESULT, _u32),
    "camptpip_connect_as": (_HRESULT, [ctypes.c_char_p, _u32, ctypes.POINTER(_Identity),
                                       ctypes.POINTER(_ptr)]),
    "camptpip_default_identity": (_HRESULT, [ctypes.POINTER(_Identity)]),
    "camptpip_camera_identity": (_HRESULT, [_ptr, ctypes.POINTER(_Identity)]),
}


_Library = _libraries.functions_of("camptpip", _FUNCTIONS)
_libraries_by_dir: dict[object, Any] = {}


class PtpIpTransport(_transport.Transport):
    """A PTP/IP connection to a camera at ``address`` ("HOST" or "HOST:PORT", an IPv6
    address in brackets when a port follows). Connecting performs both Inits and opens a
    session within ``connect_timeout`` seconds (``connect_timeout_ms`` milliseconds, the
    earlier name; neither or 0: the transport's default). ``device`` is
    what a Camera puts in its session; ``close()`` (or leaving a ``with`` block) waits
    for the calls through it that are in flight, then closes the connection, after which
    a Camera on it refuses to run (ValueError)."""

    _kind = "PTP/IP transport"
    _prefix = "camptpip_"
    _error = staticmethod(_error)

    def __init__(self, address: str, connect_timeout_ms: int | None = None,
                 library_dir: os.PathLike[str] | str | None = None,
                 identity: Identity | None = None, *,
                 connect_timeout: float | None = None) -> None:
        host = _arguments.text("address", address).encode("utf-8")
        wait = _arguments.milliseconds("connect_timeout", connect_timeout,
                                       "connect_timeout_ms", connect_timeout_ms, 0)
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
        hresult = lib.camptpip_connect_as(host, wait,
                                          ctypes.byref(me) if me is not None else None,
                                          ctypes.byref(transport))
        error = _error("camptpip_connect", hresult)
        if error is not None:
            raise error
        super().__init__(transport.value or 0, lib.camptpip_close,
                         lib.camptpip_device(transport.value))
        self._address = address

    @property
    def camera_identity(self) -> Identity:
        """The camera's GUID, friendly name and protocol version from its latest Ack."""
        found = _Identity()
        self._result("camptpip_camera_identity", ctypes.byref(found))
        return Identity(bytes(found.guid), found.name.decode("utf-8", "replace"),
                        found.protocolVersion)

    @staticmethod
    def default_identity(library_dir: os.PathLike[str] | str | None = None) -> Identity:
        """The identity a transport introduces this host with unless given one."""
        directory = _libraries.find_directory(library_dir)
        lib = _libraries_by_dir.get(directory)
        if lib is None:
            lib = _libraries_by_dir[directory] = _Library(directory)
        found = _Identity()
        lib.camptpip_default_identity(ctypes.byref(found))
        return Identity(bytes(found.guid), found.name.decode("utf-8"))


