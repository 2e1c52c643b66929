"""Tethering: every object the camera announces, once each, in the order announced
(camptp's tether tracker), for a host that takes pictures and fetches each as it comes.

    with camsdk.Tether(transport) as tether:
        for shot in range(3):
            tether.expect(10.0)          # before the capture: none of its events missed
            camera.initiate_capture()
            for handle in tether:        # each new object of that capture, once
                camera.download_to_dir(handle, "shots")

The tracker takes the transport's events in C, on the transport's event thread (no
Python runs for them): while a Tether is open, the transport's own event callback is the
tracker's, and ``set_event_callback`` on the transport would take the events from it.
"""
from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from typing import Any, Iterator

from . import _arguments, _libraries, _native
from ._provider import Provider
from ._transport import Transport
from .errors import CamsdkError, E_PTP_NO_PICTURE, S_FALSE, S_OK, error_for

_ptr, _u32, _HRESULT = ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32


_Counts = _native.CamPtpTetherCounts


@dataclass(frozen=True)
class TetherCounts:
    """What a tracker has seen since it was created (CamPtpTetherCounts)."""

    announced: int     #: ObjectAdded of a new handle: queued (or dropped)
    duplicates: int    #: ObjectAdded of a handle already announced: skipped
    dropped: int       #: new handles not queued: the queue was full
    queued: int        #: handles waiting for next() now
    expected: int      #: captures expected (expect())
    completed: int     #: of them, ended by their CaptureComplete
    timed_out: int     #: of them, ended by their deadline
    other_events: int  #: every other event


class NoPictureError(CamsdkError, TimeoutError):
    """CAMPTP_E_NO_PICTURE: the capture expected announced no object by its deadline. The
    connection is not broken; the capture is no longer expected."""


_Library = _libraries.functions_of("camptp", {
    "camptp_tether_create": (_HRESULT, [ctypes.POINTER(_ptr)]),
    "camptp_tether_destroy": (None, [_ptr]),
    "camptp_tether_expect": (_HRESULT, [_ptr, _u32]),
    "camptp_tether_next": (_HRESULT, [_ptr, ctypes.POINTER(_u32)]),
    "camptp_tether_counts": (_HRESULT, [_ptr, ctypes.POINTER(_Counts)]),
})
_libraries_by_dir: dict[object, Any] = {}


class Tether(Provider):
    """A tether tracker on ``transport``'s events (a PtpIpTransport or a UsbTransport).
    ``close()`` (or leaving a ``with`` block) gives the transport's events back (its
    callback none) and frees the tracker."""

    _kind = "tether"

    def __init__(self, transport: Transport,
                 library_dir: os.PathLike[str] | str | None = None) -> None:
        _arguments.instance("transport", transport, Transport)
        directory = _libraries.find_directory(library_dir)
        lib = _libraries_by_dir.get(directory)
        if lib is None:
            lib = _libraries_by_dir[directory] = _Library(directory)
        self._lib = lib
        self._transport = transport
        post = _post_address(directory)
        tracker = _ptr()
        self._check("camptp_tether_create", lib.camptp_tether_create(ctypes.byref(tracker)))
        super().__init__(tracker.value or 0, lib.camptp_tether_destroy, 0)
        try:
            transport._set_native_event_callback(post, tracker.value or 0)
        except BaseException:
            self.close()
            raise

    def __repr__(self) -> str:
        return f"<camsdk.Tether on {self._transport!r} {'closed' if self.closed else 'open'}>"

    @staticmethod
    def _check(name: str, hresult: int) -> None:
        error = error_for(name, hresult, False)
        if error is not None:
            raise error

    def expect(self, timeout: float) -> None:
        """A capture is about to start: call it before starting the capture, so that none
        of its events goes by unseen. Its one deadline is ``timeout`` seconds from now."""
        wait = _arguments.milliseconds("timeout", timeout, "", None, 0)
        with self._use() as tracker:
            self._check("camptp_tether_expect", self._lib.camptp_tether_expect(tracker, wait))

    def next(self) -> int | None:
        """The next object to fetch, waiting for it while a capture is expected (until
        its deadline at most): its handle; None when nothing is queued and no capture is
        expected (the one expected ended); NoPictureError when the deadline passed and the
        capture announced no object."""
        handle = _u32()
        with self._use() as tracker:
            hresult = self._lib.camptp_tether_next(tracker, ctypes.byref(handle))
        if hresult == S_OK:
            return handle.value
        if hresult == S_FALSE:
            return None
        if hresult & 0xFFFFFFFF == E_PTP_NO_PICTURE:
            raise NoPictureError("camptp_tether_next", hresult, "no object by the deadline")
        self._check("camptp_tether_next", hresult)
        return None

    def __iter__(self) -> Iterator[int]:
        """The objects of the capture expected, each once, until it ended."""
        while True:
            handle = self.next()
            if handle is None:
                return
            yield handle

    @property
    def counts(self) -> TetherCounts:
        found = _Counts()
        with self._use() as tracker:
            self._check("camptp_tether_counts",
                        self._lib.camptp_tether_counts(tracker, ctypes.byref(found)))
        return TetherCounts(*(getattr(found, name) for name, _ in _Counts._fields_))

    def _closing(self) -> None:
        # No post may reach the tracker once it is freed: the transport's callback none
        # first (which waits for a post under way).
        transport = self._transport
        if not transport.closed:
            try:
                transport.set_event_callback(None)
            except ValueError:
                pass  # closed meanwhile: it posts no more


def _post_address(directory: Any) -> int:
    """The address of camptp_tether_post, a CamEventCallback the transport calls in C."""
    handle = _libraries.load(directory, "camptp")
    return ctypes.cast(handle.camptp_tether_post, ctypes.c_void_p).value or 0
