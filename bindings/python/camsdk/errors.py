"""The SDK's results as Python exceptions: one class per family of results.

Every exception of this package derives from :class:`CamsdkError` and carries the
operation's name and its HRESULT (as an unsigned 32-bit number, e.g. 0x80070057); its
message names the result ("nxl_ConfigAPI: E_CAM_MALFORMED (0x8007000D)"). Argument and
memory failures also derive from Python's own ValueError and MemoryError. The tree, with
the most specific first, the order in which handlers are written::

    CamsdkError
      InvalidArgument (ValueError), OutOfMemory (MemoryError), NoDevice, BuffersTooSmall
      CameraRefused, ChecksumError, MalformedAnswer, EscapeSFalse
      EscapeFailed                   Escape itself failed
        ResponseBufferTooSmall       the answer did not fit the long response buffer
        ProtocolError, ConnectionClosed, TransportTimeout   (also TransportError)
      TransportError                 the road to the camera failed: connecting, or a
        ...                          connection that broke during an operation
        InitFailed, ConnectRefused, HostNotFound            (connecting)

So ``except camsdk.TransportError`` catches a refused connection and a connection that
broke under an operation alike, and goes before ``except camsdk.CamsdkError``.
"""
from __future__ import annotations

S_OK = 0x00000000
S_FALSE = 0x00000001
E_INVALIDARG = 0x80070057
E_NOINTERFACE = 0x80004002
E_FAIL = 0x80004005
E_OUTOFMEMORY = 0x8007000E
E_CAM_CHECKSUM = 0xA000A081
E_CAM_MALFORMED = 0x8007000D
CAM_RESPONSE_OK = 0x2001

#: PTP response code names (ISO 15740).
RESPONSE_NAMES: dict[int, str] = {
    0x2001: "OK", 0x2002: "General Error", 0x2003: "Session Not Open",
    0x2004: "Invalid TransactionID", 0x2005: "Operation Not Supported",
    0x2006: "Parameter Not Supported", 0x2007: "Incomplete Transfer",
    0x2008: "Invalid StorageID", 0x2009: "Invalid ObjectHandle",
    0x200A: "DeviceProp Not Supported", 0x200B: "Invalid ObjectFormatCode",
    0x200C: "Store Full", 0x200D: "Object WriteProtected", 0x200E: "Store Read-Only",
    0x200F: "Access Denied", 0x2010: "No Thumbnail Present", 0x2011: "SelfTest Failed",
    0x2012: "Partial Deletion", 0x2013: "Store Not Available",
    0x2014: "Specification By Format Unsupported", 0x2015: "No Valid ObjectInfo",
    0x2016: "Invalid Code Format", 0x2017: "Unknown Vendor Code",
    0x2018: "Capture Already Terminated", 0x2019: "Device Busy",
    0x201A: "Invalid ParentObject", 0x201B: "Invalid DeviceProp Format",
    0x201C: "Invalid DeviceProp Value", 0x201D: "Invalid Parameter",
    0x201E: "Session Already Open", 0x201F: "Transaction Cancelled",
    0x2020: "Specification of Destination Unsupported",
}


def response_name(code: int) -> str:
    """The ISO 15740 name of a PTP response code ("Device Busy" for 0x2019)."""
    name = RESPONSE_NAMES.get(code)
    if name is not None:
        return name
    return "vendor response" if code & 0xF000 == 0xA000 else "unknown response"


E_CAM_INSUFFICIENT_BUFFER = 0x8007007A
# The transports' results (camtransport.h, camptpip.h).
E_TRANSPORT_PROTOCOL = 0x8007003A
E_TRANSPORT_CLOSED = 0x800704CA
E_TRANSPORT_TIMEOUT = 0x800705B4
E_PTPIP_INIT_FAIL = 0x800710E0
E_PTPIP_CONNECT_REFUSED = 0x800704C9
E_PTPIP_HOST_NOT_FOUND = 0x80072AF9

_NAMES: dict[int, str] = {
    S_OK: "S_OK", S_FALSE: "S_FALSE", E_INVALIDARG: "E_INVALIDARG",
    E_NOINTERFACE: "E_NOINTERFACE", E_FAIL: "E_FAIL", E_OUTOFMEMORY: "E_OUTOFMEMORY",
    E_CAM_CHECKSUM: "E_CAM_CHECKSUM", E_CAM_MALFORMED: "E_CAM_MALFORMED",
    E_CAM_INSUFFICIENT_BUFFER: "E_CAM_INSUFFICIENT_BUFFER",
    E_TRANSPORT_PROTOCOL: "CAMPTPIP_E_PROTOCOL", E_TRANSPORT_CLOSED: "CAMPTPIP_E_CLOSED",
    E_TRANSPORT_TIMEOUT: "CAMPTPIP_E_TIMEOUT", E_PTPIP_INIT_FAIL: "CAMPTPIP_E_INIT_FAIL",
    E_PTPIP_CONNECT_REFUSED: "CAMPTPIP_E_CONNECT_REFUSED",
    E_PTPIP_HOST_NOT_FOUND: "CAMPTPIP_E_HOST_NOT_FOUND",
}


def is_device_result(hresult: int) -> bool:
    """True when an HRESULT is a camera refusal, 0xA0000000 | response code."""
    return hresult & 0xFFFF0000 == 0xA0000000


def result_name(hresult: int) -> str:
    """The name of a result, as the headers give it: CamResultName's for the SDK's
    ("E_CAM_MALFORMED"; a camera refusal by its response code, "Device Busy"), the
    transport's for its own ("CAMPTPIP_E_CONNECT_REFUSED"), else "Escape failure" or
    "Escape success other than S_OK"."""
    hresult &= 0xFFFFFFFF
    name = _NAMES.get(hresult)
    if name is not None:
        return name
    if is_device_result(hresult):
        return response_name(hresult & 0xFFFF)
    return "Escape failure" if hresult >= 0x80000000 else "Escape success other than S_OK"


class CamsdkError(Exception):
    """A call of the SDK did not return S_OK. ``hresult`` is its result, and the message
    names it: "nxl_ConfigAPI: E_CAM_MALFORMED (0x8007000D)"."""

    def __init__(self, operation: str, hresult: int, detail: str = "") -> None:
        self.operation = operation
        self.hresult = hresult & 0xFFFFFFFF
        text = f"{operation}: {result_name(self.hresult)} (0x{self.hresult:08X})"
        super().__init__(f"{text}: {detail}" if detail else text)


class InvalidArgument(CamsdkError, ValueError):
    """E_INVALIDARG: the SDK refused an argument before anything was sent."""


class OutOfMemory(CamsdkError, MemoryError):
    """E_OUTOFMEMORY: a task allocation failed, or the camera's tag list held no entries
    (the SDK's result for an empty list, on which callers rely: a read of the movie data
    group or the configuration list from a camera that sends none raises this, not an
    empty list). Nothing is held."""


class NoDevice(CamsdkError):
    """E_NOINTERFACE: the session has no device."""


class BuffersTooSmall(CamsdkError):
    """E_FAIL before the exchange: a buffer of the pair the operation uses is smaller than
    the operation needs (see the Camera's buffer sizes). Nothing was sent."""


class CameraRefused(CamsdkError):
    """The camera answered with a PTP response code other than OK (0x2001).

    ``response_code`` is that code and ``response_name`` its ISO 15740 name."""

    def __init__(self, operation: str, hresult: int) -> None:
        self.response_code = hresult & 0xFFFF
        self.response_name = response_name(self.response_code)
        super().__init__(operation, hresult,
                         f"camera: 0x{self.response_code:04X} {self.response_name}")


class ChecksumError(CamsdkError):
    """E_CAM_CHECKSUM: the answer's checksum byte does not match its bytes. (A camera
    refusal with the response code 0xA081 gives the same result and comes out as this.)"""


class MalformedAnswer(CamsdkError):
    """E_CAM_MALFORMED: the answer's lengths, counts, offsets or texts reach outside the
    bytes received. It was refused before anything was decoded."""


class EscapeFailed(CamsdkError):
    """Escape itself failed; ``hresult`` is its own result, as it returned it."""


class ResponseBufferTooSmall(EscapeFailed):
    """E_CAM_INSUFFICIENT_BUFFER (0x8007007A): the camera's answer did not fit the
    response buffer of the pair in use; nothing was decoded. For the long pair (the tag
    lists, the file listing) give the Camera a larger ``long_response_size``: 30 bytes
    plus the longest read data the camera sends. ``response_size`` is the buffer's size
    at the call (None when not known)."""

    def __init__(self, operation: str, hresult: int, response_size: int | None = None) -> None:
        self.response_size = response_size
        held = f" of {response_size} bytes" if response_size is not None else ""
        super().__init__(operation, hresult,
                         f"the answer did not fit the response buffer{held}")


class TransportError(CamsdkError):
    """A transport's call failed, or an operation failed because the connection to the
    camera did; ``hresult`` is the transport's result."""


class ProtocolError(TransportError, EscapeFailed):
    """CAMPTPIP_E_PROTOCOL: the peer broke the protocol. The connection is broken."""


class ConnectionClosed(TransportError, EscapeFailed):
    """CAMPTPIP_E_CLOSED: the peer closed or reset a connection. It is broken."""


class TransportTimeout(TransportError, EscapeFailed):
    """CAMPTPIP_E_TIMEOUT: the peer did not answer in time. The connection is broken."""


class InitFailed(TransportError):
    """CAMPTPIP_E_INIT_FAIL: the camera answered Init Fail (refused this host, or busy)."""


class ConnectRefused(TransportError):
    """CAMPTPIP_E_CONNECT_REFUSED: no address of the host accepted a connection."""


class HostNotFound(TransportError):
    """CAMPTPIP_E_HOST_NOT_FOUND: the host name does not resolve."""


#: The transports' results and their exceptions.
TRANSPORT_ERRORS: dict[int, type[TransportError]] = {
    E_TRANSPORT_PROTOCOL: ProtocolError, E_TRANSPORT_CLOSED: ConnectionClosed,
    E_TRANSPORT_TIMEOUT: TransportTimeout, E_PTPIP_INIT_FAIL: InitFailed,
    E_PTPIP_CONNECT_REFUSED: ConnectRefused, E_PTPIP_HOST_NOT_FOUND: HostNotFound,
}


class EscapeSFalse(CamsdkError):
    """Escape succeeded with S_FALSE (or another success code other than S_OK): the
    command went out, but the SDK decoded nothing and returned that code. It is raised
    so that such a call is never taken for a full success; ``hresult`` is the code."""


_BY_RESULT: dict[int, type[CamsdkError]] = {
    E_INVALIDARG: InvalidArgument,
    E_OUTOFMEMORY: OutOfMemory,
    E_NOINTERFACE: NoDevice,
    E_CAM_CHECKSUM: ChecksumError,
    E_CAM_MALFORMED: MalformedAnswer,
}


def error_for(operation: str, hresult: int, exchange_started: bool,
              response_size: int | None = None) -> CamsdkError | None:
    """The exception for a result, None for S_OK. ``exchange_started`` (the session's
    exchangeStarted, cleared before the call) tells the SDK's own checks apart from an
    Escape that returned the same code; ``response_size`` is the response buffer's size
    of the pair the call used (for ResponseBufferTooSmall)."""
    hresult &= 0xFFFFFFFF
    if hresult == S_OK:
        return None
    if hresult < 0x80000000:
        return EscapeSFalse(operation, hresult, "S_FALSE: nothing decoded")
    # The SDK returns these three before any exchange: after one they are Escape's own.
    if exchange_started and hresult in (E_FAIL, E_INVALIDARG, E_NOINTERFACE):
        return EscapeFailed(operation, hresult, "Escape failed")
    if hresult == E_FAIL:
        return BuffersTooSmall(operation, hresult, "a buffer of the pair is too small")
    cls = _BY_RESULT.get(hresult)
    if cls is not None:
        return cls(operation, hresult)
    if is_device_result(hresult):
        return CameraRefused(operation, hresult)
    if hresult == E_CAM_INSUFFICIENT_BUFFER:
        return ResponseBufferTooSmall(operation, hresult, response_size)
    transport = TRANSPORT_ERRORS.get(hresult)
    if transport is not None and issubclass(transport, EscapeFailed):
        return transport(operation, hresult, "the connection to the camera broke")
    return EscapeFailed(operation, hresult, "Escape failed")
