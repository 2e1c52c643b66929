"""The SDK's results as Python exceptions: one class per family of results.

Every exception of this package derives from :class:`CamsdkError` and carries the
operation's name and its HRESULT (as an unsigned 32-bit number, e.g. 0x80070057, a
:class:`Result` when the package knows its name); its message names the result
("nxl_ConfigAPI: E_CAM_MALFORMED (0x8007000D)"). Where a result means what one of
Python's own exceptions means, the class derives from that one too: a refused argument is
a ValueError, memory a MemoryError, a timeout a TimeoutError, a refused or lost
connection a ConnectionError, a file that cannot be written an OSError with its path.
The tree, with the most specific first, the order in which handlers are written::

    CamsdkError
      InvalidArgumentError (ValueError), OutOfMemoryError (MemoryError), NoDeviceError,
      BuffersTooSmallError, CameraRefusedError, ChecksumError, MalformedAnswerError,
      EscapeSFalseError
      EscapeFailedError              Escape itself failed
        ResponseBufferTooSmallError  the answer did not fit the long response buffer
        ProtocolError, ConnectionClosedError (ConnectionError),
        TransportTimeoutError (TimeoutError)            (also TransportError)
      TransportError                 the road to the camera failed: connecting, or a
        ...                          connection that broke during an operation
        InitFailedError, ConnectRefusedError (ConnectionRefusedError),
        HostNotFoundError (OSError)                     (connecting)
        NoNetworkError (OSError)                        (discovering)
      DownloadStoppedError, ObjectTooLargeError        a download that did not finish
      DownloadFileError (OSError)    a download's file: its ``filename`` is the path
        DownloadFileExistsError (FileExistsError), DirectoryNotFoundError
        (FileNotFoundError), DownloadAccessError (PermissionError), DiskFullError,
        DownloadNotADirectoryError (NotADirectoryError)

So ``except camsdk.TransportError`` catches a refused connection and a connection that
broke under an operation alike, and goes before ``except camsdk.CamsdkError``. The names
of earlier releases (``InvalidArgument``, ``MalformedAnswer``, ``TransportTimeout`` ...)
are the same classes.
"""
from __future__ import annotations

import enum
import errno as _errno

S_OK = 0x00000000
S_FALSE = 0x00000001
E_INVALIDARG = 0x80070057
E_NOINTERFACE = 0x80004002
E_FAIL = 0x80004005
E_OUTOFMEMORY = 0x8007000E
E_CAM_CHECKSUM = 0xA000A081
E_CAM_MALFORMED = 0x8007000D
CAM_RESPONSE_OK = 0x2001
E_CAM_INSUFFICIENT_BUFFER = 0x8007007A
# The transports' results (camtransport.h, camptpip.h).
E_TRANSPORT_PROTOCOL = 0x8007003A
E_TRANSPORT_CLOSED = 0x800704CA
E_TRANSPORT_TIMEOUT = 0x800705B4
#: CAM_TRANSPORT_E_CANCELLED (CAMPTPIP_E_CANCELLED): the host told the transport to give
#: up; the value of CAMPTP_E_STOPPED, which a download stopped this way returns.
E_TRANSPORT_CANCELLED = 0x800704C7
E_PTPIP_INIT_FAIL = 0x800710E0
E_PTPIP_CONNECT_REFUSED = 0x800704C9
E_PTPIP_HOST_NOT_FOUND = 0x80072AF9
E_PTPIP_NO_NETWORK = 0x800704CF
# The downloads' results (camptp.h).
E_PTP_STOPPED = 0x800704C7
E_PTP_TOO_LARGE = 0x800700DF
E_PTP_DEADLINE = 0x80070102
E_PTP_FILE_EXISTS = 0x80070050
E_PTP_PATH_NOT_FOUND = 0x80070003
E_PTP_NOT_A_DIRECTORY = 0x8007010B
E_PTP_ACCESS_DENIED = 0x80070005
E_PTP_WRITE_PROTECTED = 0x80070013
E_PTP_DISK_FULL = 0x80070070
E_PTP_FILE_SYSTEM_LIMIT = 0x80070299
E_PTP_WRITE = 0x8007001D
E_PTP_NO_PICTURE = 0x80070079

# The USB transport's results (camusb.h).
E_USB_NO_CAMERA = 0x80070037
E_USB_ACCESS = 0x80070005
E_USB_BUSY = 0x800700AA
E_USB_NO_USB = 0x80070032

#: camptp.h's names of its own results (one value may mean something else elsewhere:
#: 0x80070005 is also camusb.h's CAMUSB_E_ACCESS).
PTP_NAMES: dict[int, str] = {
    E_PTP_STOPPED: "CAMPTP_E_STOPPED", E_PTP_TOO_LARGE: "CAMPTP_E_TOO_LARGE",
    E_PTP_DEADLINE: "CAMPTP_E_DEADLINE", E_PTP_FILE_EXISTS: "CAMPTP_E_FILE_EXISTS",
    E_PTP_PATH_NOT_FOUND: "CAMPTP_E_PATH_NOT_FOUND",
    E_PTP_NOT_A_DIRECTORY: "CAMPTP_E_NOT_A_DIRECTORY",
    E_PTP_ACCESS_DENIED: "CAMPTP_E_ACCESS_DENIED",
    E_PTP_WRITE_PROTECTED: "CAMPTP_E_WRITE_PROTECTED", E_PTP_DISK_FULL: "CAMPTP_E_DISK_FULL",
    E_PTP_FILE_SYSTEM_LIMIT: "CAMPTP_E_FILE_SYSTEM_LIMIT", E_PTP_WRITE: "CAMPTP_E_WRITE",
    E_PTP_NO_PICTURE: "CAMPTP_E_NO_PICTURE",
}

#: Every other library's results by the platform's names of their values, as
#: CamResultName names them (camsdk.h).
PLATFORM_NAMES: dict[int, str] = {
    0x80004001: "E_NOTIMPL", 0x80070005: "E_ACCESSDENIED",
    0x80070003: "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)",
    0x80070013: "HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)",
    0x8007001D: "HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)",
    0x80070032: "HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)",
    0x80070037: "HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST)",
    0x80070050: "HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)",
    0x80070070: "HRESULT_FROM_WIN32(ERROR_DISK_FULL)",
    0x80070079: "HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT)",
    0x800700AA: "HRESULT_FROM_WIN32(ERROR_BUSY)",
    0x800700DF: "HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)",
    0x80070102: "HRESULT_FROM_WIN32(WAIT_TIMEOUT)",
    0x8007010B: "HRESULT_FROM_WIN32(ERROR_DIRECTORY)",
    0x80070299: "HRESULT_FROM_WIN32(ERROR_FILE_SYSTEM_LIMITATION)",
    0x800704C7: "HRESULT_FROM_WIN32(ERROR_CANCELLED)",
    0x800401F0: "CO_E_NOTINITIALIZED",
    0x80040201: "CAMWIA_E_NO_WIA", 0x80040202: "CAMWIA_E_NO_CAMERA",
    0x80040203: "CAMWIA_E_NO_EXTRAS", 0x80040204: "CAMWIA_E_NO_ITEM", 0x80040205: "CAMWIA_E_SIZE",
}


class Result(enum.IntEnum):
    """The results the package names, by the headers' names, as unsigned 32-bit numbers
    (``Result.E_CAM_MALFORMED == 0x8007000D``)."""

    S_OK = S_OK
    S_FALSE = S_FALSE
    E_INVALIDARG = E_INVALIDARG
    E_NOINTERFACE = E_NOINTERFACE
    E_FAIL = E_FAIL
    E_OUTOFMEMORY = E_OUTOFMEMORY
    E_CAM_CHECKSUM = E_CAM_CHECKSUM
    E_CAM_MALFORMED = E_CAM_MALFORMED
    E_CAM_INSUFFICIENT_BUFFER = E_CAM_INSUFFICIENT_BUFFER
    CAMPTPIP_E_PROTOCOL = E_TRANSPORT_PROTOCOL
    CAMPTPIP_E_CLOSED = E_TRANSPORT_CLOSED
    CAMPTPIP_E_TIMEOUT = E_TRANSPORT_TIMEOUT
    CAMPTPIP_E_CANCELLED = E_TRANSPORT_CANCELLED
    CAMPTPIP_E_INIT_FAIL = E_PTPIP_INIT_FAIL
    CAMPTPIP_E_CONNECT_REFUSED = E_PTPIP_CONNECT_REFUSED
    CAMPTPIP_E_HOST_NOT_FOUND = E_PTPIP_HOST_NOT_FOUND
    CAMPTPIP_E_NO_NETWORK = E_PTPIP_NO_NETWORK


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


#: The results a library names for its own functions (by the functions' prefix), where the
#: same number means something else elsewhere: "camusb_": {0x80070005: "CAMUSB_E_ACCESS"}.
OWN_NAMES: dict[str, dict[int, str]] = {
    "camptp_": PTP_NAMES,
    "camusb_": {E_USB_NO_CAMERA: "CAMUSB_E_NO_CAMERA", E_USB_ACCESS: "CAMUSB_E_ACCESS",
                E_USB_BUSY: "CAMUSB_E_BUSY", E_USB_NO_USB: "CAMUSB_E_NO_USB",
                E_TRANSPORT_CANCELLED: "CAMUSB_E_CANCELLED"},
}


def is_device_result(hresult: int) -> bool:
    """True when an HRESULT is a camera refusal, 0xA0000000 | response code."""
    return hresult & 0xFFFF0000 == 0xA0000000


def _known(hresult: int) -> int:
    try:
        return Result(hresult)
    except ValueError:
        return hresult


def result_name(hresult: int, operation: str = "") -> str:
    """The name of a result, as the headers give it: CamResultName's for the SDK's
    ("E_CAM_MALFORMED"; a camera refusal by its response code, "Device Busy"), the
    transports' for theirs ("CAMPTPIP_E_CONNECT_REFUSED"); with the C function that
    returned it, its library's own name ("camptp_download": "CAMPTP_E_DISK_FULL"), else
    the platform's name of the value, as CamResultName gives it
    ("HRESULT_FROM_WIN32(ERROR_DISK_FULL)"); else "Escape failure" or "Escape success other
    than S_OK"."""
    hresult &= 0xFFFFFFFF
    for prefix, names in OWN_NAMES.items():
        if operation.startswith(prefix) and hresult in names:
            return names[hresult]
    known = _known(hresult)
    if isinstance(known, Result):
        return known.name
    if hresult in PLATFORM_NAMES:
        return PLATFORM_NAMES[hresult]
    if is_device_result(hresult):
        return response_name(hresult & 0xFFFF)
    return "Escape failure" if hresult >= 0x80000000 else "Escape success other than S_OK"


class CamsdkError(Exception):
    """A call of the SDK did not return S_OK. ``hresult`` is its result, and the message
    names it: "nxl_ConfigAPI: E_CAM_MALFORMED (0x8007000D)"."""

    def __init__(self, operation: str, hresult: int, detail: str = "") -> None:
        self.operation = operation
        self.hresult: int = _known(hresult & 0xFFFFFFFF)
        text = f"{operation}: {result_name(self.hresult, operation)} (0x{self.hresult:08X})"
        self.message = f"{text}: {detail}" if detail else text
        super().__init__(self.message)

    def __str__(self) -> str:
        return self.message


class InvalidArgumentError(CamsdkError, ValueError):
    """E_INVALIDARG: the SDK refused an argument before anything was sent."""


class OutOfMemoryError(CamsdkError, MemoryError):
    """E_OUTOFMEMORY: a task allocation failed, or the camera's tag list held no entries
    (the SDK's result for an empty list, on which callers rely: a read of the movie data
    group or the configuration list from a camera that sends none raises this, not an
    empty list). Nothing is held."""


class NoDeviceError(CamsdkError):
    """E_NOINTERFACE: the session has no device."""


class BuffersTooSmallError(CamsdkError):
    """E_FAIL before the exchange: a buffer of the pair the operation uses is smaller than
    the operation needs (see the Camera's buffer sizes). Nothing was sent."""


class CameraRefusedError(CamsdkError):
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


class MalformedAnswerError(CamsdkError):
    """E_CAM_MALFORMED: the answer's lengths, counts, offsets or texts reach outside the
    bytes received. It was refused before anything was decoded."""


class EscapeFailedError(CamsdkError):
    """Escape itself failed; ``hresult`` is its own result, as it returned it."""


class ResponseBufferTooSmallError(EscapeFailedError):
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


class ProtocolError(TransportError, EscapeFailedError):
    """CAMPTPIP_E_PROTOCOL: the peer broke the protocol. The connection is broken."""


class ConnectionClosedError(TransportError, EscapeFailedError, ConnectionError):
    """CAMPTPIP_E_CLOSED: the peer closed or reset a connection. It is broken."""


class TransportTimeoutError(TransportError, EscapeFailedError, TimeoutError):
    """CAMPTPIP_E_TIMEOUT: the peer did not answer in time. The connection is broken."""


class InitFailedError(TransportError, ConnectionError):
    """CAMPTPIP_E_INIT_FAIL: the camera answered Init Fail (refused this host, or busy)."""


class ConnectRefusedError(TransportError, ConnectionRefusedError):
    """CAMPTPIP_E_CONNECT_REFUSED: no address of the host accepted a connection."""


class HostNotFoundError(TransportError, OSError):
    """CAMPTPIP_E_HOST_NOT_FOUND: the host name does not resolve."""


class NoNetworkError(TransportError, OSError):
    """CAMPTPIP_E_NO_NETWORK: discovery has no multicast DNS socket or no route to its
    group on this machine."""


#: The transports' results and their exceptions.
TRANSPORT_ERRORS: dict[int, type[TransportError]] = {
    E_TRANSPORT_PROTOCOL: ProtocolError, E_TRANSPORT_CLOSED: ConnectionClosedError,
    E_TRANSPORT_TIMEOUT: TransportTimeoutError, E_PTPIP_INIT_FAIL: InitFailedError,
    E_PTPIP_CONNECT_REFUSED: ConnectRefusedError, E_PTPIP_HOST_NOT_FOUND: HostNotFoundError,
    E_PTPIP_NO_NETWORK: NoNetworkError,
}


class EscapeSFalseError(CamsdkError):
    """Escape succeeded with S_FALSE (or another success code other than S_OK): the
    command went out, but the SDK decoded nothing and returned that code. It is raised
    so that such a call is never taken for a full success; ``hresult`` is the code."""


class DownloadStoppedError(CamsdkError):
    """CAMPTP_E_STOPPED: the download was stopped before its last byte (by the binding,
    for an exception of the file or the progress callback, which is raised instead)."""


class DownloadDeadlineError(CamsdkError, TimeoutError):
    """CAMPTP_E_DEADLINE: the download's deadline passed before its last byte arrived;
    the connection is in sync."""


class ObjectTooLargeError(CamsdkError):
    """CAMPTP_E_TOO_LARGE: the camera has no partial transfer and the object does not fit
    the long response buffer."""


class DownloadFileError(CamsdkError, OSError):
    """A download's file could not be made: ``filename`` is the directory or path it was
    going to (None when the call did not name one), ``errno`` the cause where one is
    known. No file of the final name was made or changed."""

    errno_value: int = 0  # 0: no single cause

    def __init__(self, operation: str, hresult: int, detail: str = "") -> None:
        super().__init__(operation, hresult, detail)
        self.errno = self.errno_value
        self.filename: str | None = None

    def __str__(self) -> str:
        return self.message if self.filename is None else f"{self.message}: {self.filename!r}"


class DownloadFileExistsError(DownloadFileError, FileExistsError):
    """CAMPTP_E_FILE_EXISTS: a file of the final name exists and overwriting was not asked
    for."""

    errno_value = _errno.EEXIST


class DirectoryNotFoundError(DownloadFileError, FileNotFoundError):
    """CAMPTP_E_PATH_NOT_FOUND: the download's directory does not exist."""

    errno_value = _errno.ENOENT


class DownloadAccessError(DownloadFileError, PermissionError):
    """CAMPTP_E_ACCESS_DENIED, CAMPTP_E_WRITE_PROTECTED: the download's directory or file
    may not be written (no permission, a read-only medium)."""

    errno_value = _errno.EACCES


class DiskFullError(DownloadFileError):
    """CAMPTP_E_DISK_FULL: the disk (or the user's quota) filled up during the download."""

    errno_value = _errno.ENOSPC


class FileSystemLimitError(DownloadFileError):
    """CAMPTP_E_FILE_SYSTEM_LIMIT: the file would be larger than the file system or the
    process allows (FAT32's 4 GiB, a file size limit)."""

    errno_value = _errno.EFBIG


class DownloadNotADirectoryError(DownloadFileError, NotADirectoryError):
    """CAMPTP_E_NOT_A_DIRECTORY: the download's directory is not a directory."""

    errno_value = _errno.ENOTDIR



#: The downloads' results (camptp.h) and their exceptions.
DOWNLOAD_ERRORS: dict[int, type[CamsdkError]] = {
    E_PTP_STOPPED: DownloadStoppedError, E_PTP_TOO_LARGE: ObjectTooLargeError,
    E_PTP_DEADLINE: DownloadDeadlineError, E_PTP_FILE_EXISTS: DownloadFileExistsError,
    E_PTP_PATH_NOT_FOUND: DirectoryNotFoundError,
    E_PTP_NOT_A_DIRECTORY: DownloadNotADirectoryError,
    E_PTP_ACCESS_DENIED: DownloadAccessError, E_PTP_WRITE_PROTECTED: DownloadAccessError,
    E_PTP_DISK_FULL: DiskFullError, E_PTP_FILE_SYSTEM_LIMIT: FileSystemLimitError,
    E_PTP_WRITE: DownloadFileError,
}


_BY_RESULT: dict[int, type[CamsdkError]] = {
    E_INVALIDARG: InvalidArgumentError,
    E_OUTOFMEMORY: OutOfMemoryError,
    E_NOINTERFACE: NoDeviceError,
    E_CAM_CHECKSUM: ChecksumError,
    E_CAM_MALFORMED: MalformedAnswerError,
}


def error_for(operation: str, hresult: int, exchange_started: bool,
              response_size: int | None = None) -> CamsdkError | None:
    """The exception for a result, None for S_OK. ``exchange_started`` (the session's
    exchangeStarted, cleared before the call) tells the SDK's own checks apart from an
    Escape that returned the same code; ``response_size`` is the response buffer's size
    of the pair the call used (for ResponseBufferTooSmallError)."""
    hresult &= 0xFFFFFFFF
    if hresult == S_OK:
        return None
    if hresult < 0x80000000:
        return EscapeSFalseError(operation, hresult, "S_FALSE: nothing decoded")
    # The SDK returns these three before any exchange: after one they are Escape's own.
    if exchange_started and hresult in (E_FAIL, E_INVALIDARG, E_NOINTERFACE):
        return EscapeFailedError(operation, hresult, "Escape failed")
    if hresult == E_FAIL:
        return BuffersTooSmallError(operation, hresult, "a buffer of the pair is too small")
    cls = _BY_RESULT.get(hresult)
    if cls is not None:
        return cls(operation, hresult)
    if is_device_result(hresult):
        return CameraRefusedError(operation, hresult)
    if hresult == E_CAM_INSUFFICIENT_BUFFER:
        return ResponseBufferTooSmallError(operation, hresult, response_size)
    transport = TRANSPORT_ERRORS.get(hresult)
    if transport is not None and issubclass(transport, EscapeFailedError):
        return transport(operation, hresult, "the connection to the camera broke")
    download = DOWNLOAD_ERRORS.get(hresult)
    if download is not None and operation.startswith("camptp_download"):
        return download(operation, hresult)
    return EscapeFailedError(operation, hresult, "Escape failed")


class ReentrantCallError(RuntimeError):
    """A callback (a download's progress or file) called the session that is running it:
    the session is in the middle of that call, so the nested call is refused before it
    touches it."""

    def __init__(self, operation: str = "") -> None:
        what = f"{operation}: " if operation else ""
        super().__init__(f"{what}a callback may not call the session that is running it")


# The names of earlier releases: the same classes.
InvalidArgument = InvalidArgumentError
OutOfMemory = OutOfMemoryError
NoDevice = NoDeviceError
BuffersTooSmall = BuffersTooSmallError
CameraRefused = CameraRefusedError
MalformedAnswer = MalformedAnswerError
EscapeFailed = EscapeFailedError
ResponseBufferTooSmall = ResponseBufferTooSmallError
ConnectionClosed = ConnectionClosedError
TransportTimeout = TransportTimeoutError
InitFailed = InitFailedError
ConnectRefused = ConnectRefusedError
HostNotFound = HostNotFoundError
NoNetwork = NoNetworkError
EscapeSFalse = EscapeSFalseError
