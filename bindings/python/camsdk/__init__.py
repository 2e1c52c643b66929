"""camsdk: the camera-control SDK for Python hosts.

A :class:`Camera` is one session of the SDK on one device, with one method per
operation; :class:`SimCamera` is the simulated camera (in process, or served over PTP/IP);
:class:`PtpIpTransport` reaches a camera over PTP/IP. Every result other than S_OK is
raised as a :class:`CamsdkError` subclass, named in its message (see :mod:`camsdk.errors`
for the tree; :class:`TransportError` covers a connection that failed).

    import camsdk
    with camsdk.SimCamera() as sim:
        camera = camsdk.Camera(sim)
        for f in camera.get_movie_file_info().files:
            print(f.type_tag.decode(), f.name.decode(), f.value64)

The libraries are found in a directory given to Camera, else $CAMSDK_LIBRARY_DIR, else
the package's own directory (a wheel carries them there). On import, and for each
library directory, the records' layout is checked against the camsdk_layout.json that
lies next to the libraries ($CAMSDK_LAYOUT names another): a difference raises
:class:`LayoutMismatch`. Libraries of another ABI version (libNEXAL_<Op>.so.1.0 where this
package needs .so.0.0) raise :class:`LibraryVersionMismatch`.
"""
from . import _libraries, _native
from ._libraries import LIBRARIES, LibraryVersionMismatch, TaskMemory, task_memory
from ._native import LayoutMismatch, check_layout
from .camera import Camera
from .errors import (BuffersTooSmall, CameraRefused, CamsdkError, ChecksumError,
                     ConnectionClosed, ConnectRefused, EscapeFailed, EscapeSFalse,
                     HostNotFound, InitFailed, InvalidArgument, MalformedAnswer, NoDevice,
                     OutOfMemory, ProtocolError, ResponseBufferTooSmall, TransportError,
                     TransportTimeout, response_name, result_name)
from .records import (ClockAdjustment, FileInfo, FileListing, Group1, Group2, Group4,
                      MovieInfo, TagEntry)
from .sim import ANSWER_BAD_CHECKSUM, ANSWER_CUT, ANSWER_WHOLE, SimCamera, SimServer
from .ptpip import PtpIpTransport
from .standard import DeviceInfo, ObjectInfo, events

__version__ = "0.0.0.4"

__all__ = [
    "ANSWER_BAD_CHECKSUM", "ANSWER_CUT", "ANSWER_WHOLE", "BuffersTooSmall", "Camera",
    "DeviceInfo", "ObjectInfo", "events",
    "CameraRefused", "CamsdkError", "ChecksumError", "ClockAdjustment", "ConnectRefused",
    "ConnectionClosed", "EscapeFailed", "EscapeSFalse", "FileInfo", "FileListing",
    "Group1", "Group2", "Group4", "HostNotFound", "InitFailed", "InvalidArgument",
    "LIBRARIES", "LayoutMismatch", "LibraryVersionMismatch", "MalformedAnswer", "MovieInfo",
    "NoDevice", "OutOfMemory", "ProtocolError", "PtpIpTransport", "ResponseBufferTooSmall",
    "SimCamera", "SimServer", "TagEntry", "TaskMemory", "TransportError",
    "TransportTimeout", "check_layout", "response_name", "result_name", "task_memory",
]

# A binding whose records differ from the header's must not be usable at all.
_libraries.check_layout_for(_libraries.find_directory())
del _native
