"""The SDK's results as Python exceptions: one class per family of results.

Every exception of this package derives from :class:`CamsdkError` and carries the
operation's name and its HRESULT (as an unsigned 32-bit number, e.g. 0x80070057).
Argument and memory failures also derive from Python's own ValueError and MemoryError.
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


def is_device_result(hresult: int) -> bool:
    """True when an HRESULT is a camera refusal, 0xA0000000 | response code."""
    return hresult & 0xFFFF0000 == 0xA0000000


class CamsdkError(Exception):
    """A call of the SDK did not return S_OK. ``hresult`` is its result."""

    def __init__(self, operation: str, hresult: int, detail: str = "") -> None:
        self.operation = operation
        self.hresult = hresult & 0xFFFFFFFF
        text = f"{operation}: 0x{self.hresult:08X}"
        super().__init__(f"{text} ({detail})" if detail else text)


class InvalidArgument(CamsdkError, ValueError):
    """E_INVALIDARG: the SDK refused an argument before anything was sent."""


class OutOfMemory(CamsdkError, MemoryError):
    """E_OUTOFMEMORY: a task allocation failed, or the camera's tag list held no entries.
    Nothing is held."""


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


def error_for(operation: str, hresult: int, exchange_started: bool) -> CamsdkError | None:
    """The exception for a result, None for S_OK. ``exchange_started`` (the session's
    exchangeStarted, cleared before the call) tells the SDK's own checks apart from an
    Escape that returned the same code."""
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
    return EscapeFailed(operation, hresult, "Escape failed")
