"""camsdk: the camera-control SDK for Python hosts.

A :class:`Camera` is one session of the SDK on one device, with one method per
operation; :class:`SimCamera` is the simulated camera (in process, or served over PTP/IP);
:class:`PtpIpTransport` reaches a camera over PTP/IP. Every result other than S_OK is
raised as a :class:`CamsdkError` subclass, named in its message (see :mod:`camsdk.errors`
for the tree; :class:`TransportError` covers a connection that failed).

    import camsdk
    with camsdk.SimCamera() as sim, camsdk.Camera(sim) as camera:
        for f in camera.get_movie_file_info().files:
            print(f.type_tag, f.name, f.value64)

The libraries are found in a directory given to Camera, else $CAMSDK_LIBRARY_DIR, else
the package's own directory (a wheel carries them there). On import, and for each
library directory, the records' layout is checked against the camsdk_layout.json that
lies next to the libraries ($CAMSDK_LAYOUT names another): a difference raises
:class:`LayoutMismatchError`. Libraries of another ABI version (libNEXAL_<Op>.so.1.0 where
this package needs .so.0.0) raise :class:`LibraryVersionMismatchError`.
"""
from . import _libraries, _native
from ._libraries import (LIBRARIES, LibraryVersionMismatch, LibraryVersionMismatchError,
                         TaskMemory, task_memory)
from ._native import LayoutMismatch, LayoutMismatchError, check_layout
from .camera import Camera
from .errors import (BuffersTooSmall, BuffersTooSmallError, CameraRefused, CameraRefusedError,
                     CamsdkError, ChecksumError, ConnectionClosed, ConnectionClosedError,
                     ConnectRefused, ConnectRefusedError, DirectoryNotFoundError,
                     DiskFullError, DownloadAccessError, DownloadDeadlineError,
                     DownloadFileError, FileSystemLimitError,
                     DownloadFileExistsError, DownloadNotADirectoryError,
                     DownloadStoppedError, EscapeFailed, EscapeFailedError, EscapeSFalse,
                     EscapeSFalseError, HostNotFound, HostNotFoundError, InitFailed,
                     InitFailedError, InvalidArgument, InvalidArgumentError, MalformedAnswer,
                     NoNetwork, NoNetworkError,
                     MalformedAnswerError, NoDevice, NoDeviceError, ObjectTooLargeError,
                     OutOfMemory, OutOfMemoryError, ProtocolError, ReentrantCallError,
                     ResponseBufferTooSmall, ResponseBufferTooSmallError, Result,
                     TransportError, TransportTimeout, TransportTimeoutError, response_name,
                     result_name)
from .records import (ClockAdjustment, FileInfo, FileListing, Group1, Group2, Group4,
                      MovieInfo, TagEntry, TagType)
from .sim import (ANSWER_BAD_CHECKSUM, ANSWER_CUT, ANSWER_WHOLE, Answer, CaptureBehaviour,
                  NetworkFault, SimCamera, SimServer)
from .ptpip import NetworkCamera, PtpIpTransport, discover
from .standard import DeviceInfo, EventCode, ObjectFormat, ObjectInfo, events
from ._transport import Event
from .tether import NoPictureError, Tether, TetherCounts

__version__ = "0.0.0.4"

__all__ = [
    "ANSWER_BAD_CHECKSUM", "ANSWER_CUT", "ANSWER_WHOLE", "Answer", "BuffersTooSmall",
    "BuffersTooSmallError", "Camera", "CameraRefused", "CameraRefusedError", "CamsdkError",
    "CaptureBehaviour", "ChecksumError", "ClockAdjustment", "ConnectRefused", "ConnectRefusedError",
    "ConnectionClosed", "ConnectionClosedError", "DeviceInfo", "DirectoryNotFoundError",
    "DiskFullError", "DownloadAccessError", "DownloadDeadlineError", "DownloadFileError",
    "DownloadFileExistsError", "FileSystemLimitError",
    "DownloadNotADirectoryError", "DownloadStoppedError", "EscapeFailed",
    "EscapeFailedError", "EscapeSFalse", "EscapeSFalseError", "Event", "EventCode",
    "FileInfo", "FileListing", "Group1", "Group2", "Group4", "HostNotFound",
    "HostNotFoundError", "InitFailed", "InitFailedError", "InvalidArgument",
    "InvalidArgumentError", "LIBRARIES", "LayoutMismatch", "LayoutMismatchError",
    "LibraryVersionMismatch", "LibraryVersionMismatchError", "MalformedAnswer", "NoPictureError",
    "MalformedAnswerError", "MovieInfo", "NetworkCamera", "NetworkFault", "NoDevice", "NoDeviceError", "NoNetwork", "NoNetworkError",
    "ObjectFormat", "ObjectInfo", "ObjectTooLargeError", "OutOfMemory", "OutOfMemoryError",
    "ProtocolError", "PtpIpTransport", "ReentrantCallError", "ResponseBufferTooSmall",
    "ResponseBufferTooSmallError", "Result", "SimCamera", "SimServer", "TagEntry",
    "TagType", "TaskMemory", "Tether", "TetherCounts", "TransportError", "TransportTimeout", "TransportTimeoutError",
    "check_layout", "discover", "events", "response_name", "result_name", "task_memory",
]

# A binding whose records differ from the header's must not be usable at all.
_libraries.check_layout_for(_libraries.find_directory())
del _native
