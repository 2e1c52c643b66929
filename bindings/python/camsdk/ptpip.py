"""The PTP/IP transport (camptpip.h): a camera over TCP/IP as a device for a Camera.

    with camsdk.PtpIpTransport("127.0.0.1") as transport:
        camera = camsdk.Camera(transport)
        ...

Cameras on the network that announce themselves (DNS-SD, ``_ptp._tcp``) are found with
:func:`discover`; each :class:`NetworkCamera`'s :attr:`~NetworkCamera.address` connects:

    for found in camsdk.ptpip.discover(2.0):
        print(found.instance, found.address)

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
import ipaddress
from dataclasses import dataclass, field
from typing import Any, Callable

from . import _arguments, _libraries, _native, _transport, errors
from ._transport import Event, _Event, _event  # noqa: F401 - the events' names here too
# The transport's exceptions live beside the SDK's (camsdk.TransportError ...), so that
# an operation whose connection broke raises them too; they are named here as well.
from .errors import (TRANSPORT_ERRORS, ConnectionClosed, ConnectionClosedError,  # noqa: F401
                     ConnectRefused, ConnectRefusedError, HostNotFound, HostNotFoundError,
                     InitFailed, InitFailedError, NoNetworkError, ProtocolError,
                     TransportError, TransportTimeout, TransportTimeoutError)

DEFAULT_PORT = 15740

# The transport's results by camptpip.h's names (their values are the package's own).
E_PROTOCOL = errors.E_TRANSPORT_PROTOCOL
E_CLOSED = errors.E_TRANSPORT_CLOSED
E_TIMEOUT = errors.E_TRANSPORT_TIMEOUT
E_INSUFFICIENT_BUFFER = errors.E_CAM_INSUFFICIENT_BUFFER
E_INIT_FAIL = errors.E_PTPIP_INIT_FAIL
E_CONNECT_REFUSED = errors.E_PTPIP_CONNECT_REFUSED
E_HOST_NOT_FOUND = errors.E_PTPIP_HOST_NOT_FOUND
E_NO_NETWORK = errors.E_PTPIP_NO_NETWORK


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


_Camera = _native.CamPtpIpCamera


# CAMPTPIP_CAMERA_FOUND, CAMPTPIP_CAMERA_GONE; CAMPTPIP_DISCOVER_CONTINUE, _STOP.
_FOUND, _GONE, _CONTINUE, _STOP = 1, 2, 0, 1
_OWN_QUERIER = 0x1
_DiscoverCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                     ctypes.POINTER(_Camera))


@dataclass(frozen=True)
class NetworkCamera:
    """A PTP/IP camera as it announced itself on the network (DNS-SD): its instance name,
    the host and port it listens on, its addresses and its TXT strings (``key=value`` as
    sent, bytes: a value may hold any byte)."""

    instance: str
    host: str
    port: int
    ipv4: tuple[str, ...] = ()
    ipv6: tuple[str, ...] = ()
    txt: tuple[bytes, ...] = field(default=())

    @property
    def address(self) -> str:
        """What :class:`PtpIpTransport` connects to: "IPV4:PORT", else "[IPV6]:PORT"."""
        if self.ipv4:
            return f"{self.ipv4[0]}:{self.port}"
        return f"[{self.ipv6[0]}]:{self.port}"

    @staticmethod
    def _of(c: _Camera) -> "NetworkCamera":
        return NetworkCamera(
            c.instance.decode("utf-8", "replace"), c.hostName.decode("utf-8", "replace"), c.port,
            tuple(str(ipaddress.IPv4Address(bytes(a))) for a in c.ipv4[:c.ipv4Count]),
            tuple(str(ipaddress.IPv6Address(bytes(a))) for a in c.ipv6[:c.ipv6Count]),
            tuple(bytes(t.text[:min(t.size, 255)]) for t in c.txt[:c.txtCount]))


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
    "camptpip_discover": (_HRESULT, [_u32, _u32, _DiscoverCallback, _ptr]),
}


_Library = _libraries.functions_of("camptpip", _FUNCTIONS)
_library = _Library.from_directory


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
        lib = self._lib = _library(library_dir)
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
        lib = _library(library_dir)
        found = _Identity()
        lib.camptpip_default_identity(ctypes.byref(found))
        return Identity(bytes(found.guid), found.name.decode("utf-8"))




def discover(timeout: float = 2.0, *, until: Callable[[NetworkCamera], bool] | None = None,
             on_gone: Callable[[NetworkCamera], None] | None = None,
             own_querier: bool = False,
             library_dir: os.PathLike[str] | str | None = None) -> list[NetworkCamera]:
    """Browses the local link for ``timeout`` seconds (0: the transport's default, 2 s)
    for PTP/IP cameras that announce themselves, and returns those still there at the end,
    in the order found. ``until(camera)``, called for each camera found, ends the browse
    early by returning True; ``on_gone(camera)`` is told of each that leaves (a goodbye,
    or its records expired). Both run on the calling thread; an exception either raises
    ends the browse and comes out of ``discover``. ``own_querier`` uses the SDK's own
    multicast DNS querier even where the platform has a discovery service. Raises
    :class:`NoNetworkError` when no multicast DNS socket can be opened here."""
    wait = _arguments.milliseconds("timeout", timeout, "timeout_ms", None, 0)
    if until is not None and not callable(until):
        raise TypeError("until: a callable expected")
    if on_gone is not None and not callable(on_gone):
        raise TypeError("on_gone: a callable expected")
    lib = _library(library_dir)
    present: dict[str, NetworkCamera] = {}
    raised: list[BaseException] = []

    def report(_context: Any, what: int, camera: Any) -> int:
        try:
            found = NetworkCamera._of(camera.contents)
            if what == _FOUND:
                present[found.instance] = found
                return _STOP if until is not None and until(found) else _CONTINUE
            present.pop(found.instance, None)
            if on_gone is not None:
                on_gone(found)
            return _CONTINUE
        except BaseException as e:  # noqa: B902 - handed back to the caller below
            raised.append(e)
            return _STOP

    callback = _DiscoverCallback(report)  # alive for the whole call
    hresult = lib.camptpip_discover(wait, _OWN_QUERIER if own_querier else 0, callback, None)
    if raised:
        raise raised[0]
    error = _error("camptpip_discover", hresult)
    if error is not None:
        raise error
    return list(present.values())
