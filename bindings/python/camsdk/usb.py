"""The USB transport (camusb.h, Linux): a camera on USB, through its still-image
interface, as a device for a Camera.

    for found in camsdk.usb.list_devices():
        print(found.bus, found.address, found.product, found.serial)
    with camsdk.usb.UsbTransport() as transport:      # the first camera found
        camera = camsdk.Camera(transport)
        ...

A camera is chosen by ``bus`` and ``address`` (both), else by ``serial``, else the first
found. The transport's own results are raised as :class:`camsdk.TransportError`
subclasses: the connection's (:class:`camsdk.ProtocolError`, :class:`camsdk.ConnectionClosed`,
:class:`camsdk.TransportTimeout`, the same as PTP/IP's, and what an operation's Escape
raises when the connection broke during the call) and opening's (:class:`NoCamera`,
:class:`AccessDenied`, :class:`InterfaceBusy`, :class:`NoUsb`).
"""
from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from typing import Any

from . import _arguments, _libraries, _native, errors
from . import _transport
from .errors import CamsdkError, TransportError
from ._transport import Event, _Event, _event  # noqa: F401 - the events' names here too

# camusb.h's results by its names (their values are the package's own).
E_NO_CAMERA = errors.E_USB_NO_CAMERA
E_ACCESS = errors.E_USB_ACCESS
E_BUSY = errors.E_USB_BUSY
E_NO_USB = errors.E_USB_NO_USB
#: camusb_open's flag: detach a kernel driver bound to the interface before claiming it.
DETACH_KERNEL_DRIVER = 0x1
MAX_STRING = _native.CAMUSB_MAX_STRING
MAX_PORTS = _native.CAMUSB_MAX_PORTS


class NoCameraError(TransportError):
    """CAMUSB_E_NO_CAMERA: no camera with a still-image interface matches."""


class AccessDeniedError(TransportError, PermissionError):
    """CAMUSB_E_ACCESS: the camera's device node cannot be opened (no permission)."""


class InterfaceBusyError(TransportError):
    """CAMUSB_E_BUSY: the interface is claimed by another program or a kernel driver."""


class NoUsbError(TransportError):
    """CAMUSB_E_NO_USB: libusb cannot start on this system."""


# The names of earlier releases: the same classes.
NoCamera, AccessDenied, InterfaceBusy, NoUsb = (NoCameraError, AccessDeniedError,
                                                InterfaceBusyError, NoUsbError)

_OPEN_ERRORS: dict[int, type[TransportError]] = {
    E_NO_CAMERA: NoCameraError, E_ACCESS: AccessDeniedError, E_BUSY: InterfaceBusyError,
    E_NO_USB: NoUsbError}



def _error(operation: str, hresult: int) -> CamsdkError | None:
    return _transport.error(operation, hresult, _OPEN_ERRORS)


_Device = _native.CamUsbDevice


@dataclass(frozen=True)
class UsbDevice:
    """A camera on USB as listed: where it is, its IDs and its strings ("" for a string
    the device did not answer)."""

    bus: int
    address: int
    ports: tuple[int, ...]
    vendor_id: int
    product_id: int
    manufacturer: str
    product: str
    serial: str


_HRESULT, _ptr, _u32, _u8 = ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint8
_FUNCTIONS: dict[str, tuple[Any, list[Any]]] = {
    "camusb_list_devices": (_HRESULT, [ctypes.POINTER(ctypes.POINTER(_Device)),
                                       ctypes.POINTER(_u32)]),
    "camusb_free_devices": (None, [ctypes.POINTER(_Device)]),
    "camusb_open": (_HRESULT, [_u8, _u8, ctypes.c_char_p, _u32, ctypes.POINTER(_ptr)]),
    "camusb_close": (None, [_ptr]),
    "camusb_device": (_ptr, [_ptr]),
    **_transport.functions("camusb_", _ptr, _HRESULT, _u32),
}


_Library = _libraries.functions_of("camusb", _FUNCTIONS)
_library = _Library.from_directory


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", errors="replace")


def list_devices(library_dir: os.PathLike[str] | str | None = None) -> list[UsbDevice]:
    """The cameras plugged in, in libusb's order (an empty list when there is none)."""
    lib = _library(library_dir)
    block = ctypes.POINTER(_Device)()
    count = _u32()
    error = _error("camusb_list_devices", lib.camusb_list_devices(ctypes.byref(block),
                                                                  ctypes.byref(count)))
    if error is not None:
        raise error
    try:
        return [UsbDevice(d.bus, d.address, tuple(d.ports[:d.portCount]), d.vendorId,
                          d.productId, _text(d.manufacturer), _text(d.product), _text(d.serial))
                for d in (block[i] for i in range(count.value))]
    finally:
        if count.value:
            lib.camusb_free_devices(block)


class UsbTransport(_transport.Transport):
    """A camera on USB: the one at ``bus`` and ``address`` (both, or neither), else the one
    whose serial string is ``serial``, else the first found. Opening claims its interface
    (``flags``: :data:`DETACH_KERNEL_DRIVER` to detach a kernel driver bound to it) and opens
    a session. ``device`` is what a Camera puts in its session; ``close()`` (or leaving a
    ``with`` block) waits for the calls in flight, then closes the session and the device."""

    _kind = "USB transport"
    _prefix = "camusb_"
    _error = staticmethod(_error)

    def __init__(self, bus: int = 0, address: int = 0, serial: str | None = None,
                 flags: int = 0, library_dir: os.PathLike[str] | str | None = None) -> None:
        _arguments.unsigned("bus", bus, 8)
        _arguments.unsigned("address", address, 8)
        _arguments.unsigned("flags", flags, 32)
        wanted = _arguments.text("serial", serial).encode("utf-8") if serial is not None else None
        lib = _library(library_dir)
        self._lib = lib
        transport = _ptr()
        error = _error("camusb_open", lib.camusb_open(bus, address, wanted, flags,
                                                      ctypes.byref(transport)))
        if error is not None:
            raise error
        super().__init__(transport.value or 0, lib.camusb_close, lib.camusb_device(transport.value))
