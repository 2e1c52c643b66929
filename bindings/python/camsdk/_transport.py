"""What the transports' classes share, over the C functions every transport has (its
prefix's ``_set_timeout``, ``_status``, ``_reconnect``, ``_read_event``,
``_set_event_callback``, ``_dropped_events``): the device, the timeout, the state,
reconnecting, and the camera's events, read or handed to a callback.

A transport derives from :class:`Transport`, sets ``_prefix`` ("camptpip_") and
``_error`` (its results as exceptions), and passes its object, its close function and its
device to the constructor, as for any :class:`Provider`.
"""
from __future__ import annotations

import ctypes
import threading
from dataclasses import dataclass
from typing import Any, Callable

from . import _arguments, _native
from ._provider import Provider
from .errors import (CameraRefusedError, CamsdkError, InvalidArgumentError, OutOfMemoryError,
                     S_FALSE, S_OK, E_INVALIDARG, E_OUTOFMEMORY, TRANSPORT_ERRORS,
                     TransportError, is_device_result)
from .standard import EventCode


_Event = _native.CamEvent


@dataclass(frozen=True)
class Event:
    """An event the camera sent: its code (an :class:`camsdk.EventCode` when the package
    names it), transaction ID and 0 to 3 parameters."""

    code: int
    transaction_id: int
    params: tuple[int, ...]


_EventCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_Event))


_NO_CALLBACK: Any = _EventCallback()  # type: ignore[call-overload]  # the null callback


def _event(event: _Event) -> Event:
    code: int = event.code
    try:
        code = EventCode(code)
    except ValueError:
        pass
    return Event(code, event.transactionId,
                 tuple(event.params[i] for i in range(min(event.numParams, 3))))


def error(operation: str, hresult: int,
          own: dict[int, type[TransportError]] | None = None) -> CamsdkError | None:
    """What a transport's `hresult` raises (None for S_OK): the SDK's own results, an
    OpenSession the camera refused, the transport's `own` results, then those every
    transport shares (a broken connection's among them)."""
    hresult &= 0xFFFFFFFF
    if hresult == S_OK:
        return None
    if hresult == E_INVALIDARG:
        return InvalidArgumentError(operation, hresult)
    if hresult == E_OUTOFMEMORY:
        return OutOfMemoryError(operation, hresult)
    if is_device_result(hresult):  # OpenSession refused
        return CameraRefusedError(operation, hresult)
    kind = (own or {}).get(hresult) or TRANSPORT_ERRORS.get(hresult) or TransportError
    return kind(operation, hresult)


def functions(prefix: str, handle_type: Any, hresult_type: Any,
              u32_type: Any) -> dict[str, tuple[Any, list[Any]]]:
    """The C functions every transport has, with their ctypes signatures."""
    return {
        prefix + "set_timeout": (hresult_type, [handle_type, u32_type]),
        prefix + "status": (hresult_type, [handle_type]),
        prefix + "reconnect": (hresult_type, [handle_type]),
        prefix + "read_event": (hresult_type, [handle_type, ctypes.POINTER(_Event), u32_type]),
        prefix + "dropped_events": (u32_type, [handle_type]),
        prefix + "set_event_callback": (hresult_type, [handle_type, _EventCallback,
                                                       ctypes.c_void_p]),
        prefix + "set_cancel": (hresult_type, [handle_type, ctypes.c_int32]),
    }


class Transport(Provider):
    """A transport's device, and what every transport does with it."""

    _prefix = ""
    _error: Callable[[str, int], CamsdkError | None] = staticmethod(
        lambda operation, hresult: None)
    _lib: Any
    _address = ""

    def __init__(self, handle: int, destroy: Callable[[int], None], device: int) -> None:
        super().__init__(handle, destroy, device)
        self._handler: Callable[[Event], object] | None = None
        self._event_thread: int | None = None
        # One native callback for the transport's life: a new handler replaces the
        # Python callable it calls, so nothing handed to C is ever freed while C may
        # still call it, and replacing handlers holds nothing more.
        self._native_callback = _EventCallback(self._deliver)
        self._timeout_ms = 0

    def __repr__(self) -> str:
        where = f" {self._address}" if self._address else ""
        return f"<camsdk.{type(self).__name__}{where} {'closed' if self.closed else 'open'}>"

    @property
    def device(self) -> int:
        """The address to put into CamSession.device (the same across reconnects)."""
        with self._use():
            return self._device

    def _result(self, name: str, *arguments: Any) -> None:
        with self._use() as transport:
            hresult = getattr(self._lib, name)(transport, *arguments)
        error = self._error(name, hresult)
        if error is not None:
            raise error

    def set_timeout(self, operation_timeout_ms: int) -> None:
        """The time one operation may take, in milliseconds (0: the transport's default);
        :attr:`timeout` takes seconds."""
        self._result(self._prefix + "set_timeout",
                     _arguments.unsigned("operation_timeout_ms", operation_timeout_ms, 32))
        self._timeout_ms = operation_timeout_ms

    @property
    def timeout(self) -> float:
        """The time one operation may take, in seconds (0: the transport's default), as
        last set here."""
        return self._timeout_ms / 1000

    @timeout.setter
    def timeout(self, seconds: float) -> None:
        self.set_timeout(_arguments.milliseconds("timeout", seconds, "", None, 0))

    def _give_up(self, raised: bool) -> None:
        """Asks the operations to give up their waits at once (``raised``), or lets them
        run again (its prefix's ``_set_cancel``): what a Ctrl-C during a download uses,
        so that a request the camera stalls ends then, not at the timeout. A closed
        transport has nothing to give up."""
        try:
            with self._use() as transport:
                getattr(self._lib, self._prefix + "set_cancel")(transport, 1 if raised else 0)
        except ValueError:
            pass  # closed meanwhile

    def status(self) -> int:
        """0 (S_OK) while the connection is in sync, else the result that broke it."""
        with self._use() as transport:
            return int(getattr(self._lib, self._prefix + "status")(transport)) & 0xFFFFFFFF

    def reconnect(self) -> None:
        """Connects to the same camera again: a new session, the event queue emptied."""
        self._result(self._prefix + "reconnect")

    def read_event(self, timeout_ms: int | None = None, *,
                   timeout: float | None = None) -> Event | None:
        """The oldest queued event, waiting up to ``timeout`` seconds (``timeout_ms``
        milliseconds, the earlier name; 0 when neither is given) for one; None when none
        came."""
        wait = _arguments.milliseconds("timeout", timeout, "timeout_ms", timeout_ms, 0)
        event = _Event()
        name = self._prefix + "read_event"
        with self._use() as transport:
            hresult = getattr(self._lib, name)(transport, ctypes.byref(event), wait)
        if hresult == S_FALSE:
            return None
        error = self._error(name, hresult)
        if error is not None:
            raise error
        return _event(event)

    def _deliver(self, _context: object, event: Any) -> None:
        # ctypes hands what this raises to sys.unraisablehook and returns to C.
        self._event_thread = threading.get_ident()
        handler = self._handler
        if handler is not None:
            handler(_event(event.contents))

    def set_event_callback(self, callback: Callable[[Event], object] | None) -> None:
        """Events without polling: ``callback(event)`` is called with each Event on a
        thread of the transport's own, one at a time and in order; ``None`` stops that
        thread, waiting for a call under way. The callback may use this transport and the
        Cameras on it, and close it. An exception it raises cannot cross into C: it goes to
        ``sys.unraisablehook`` and the events go on."""
        if callback is not None and not callable(callback):
            raise TypeError("callback must be callable or None")
        if callback is None:
            self._result(self._prefix + "set_event_callback", _NO_CALLBACK, None)
            self._handler = None
            return
        self._handler = callback
        self._result(self._prefix + "set_event_callback", self._native_callback, None)

    def _set_native_event_callback(self, function: int, context: int) -> None:
        """Hands the transport's events to a C function of the SDK (a CamEventCallback at
        ``function``, with ``context``), which runs on the event thread without Python."""
        self._handler = None
        self._result(self._prefix + "set_event_callback", _EventCallback(function),
                     ctypes.c_void_p(context))

    def _must_not_wait(self) -> bool:
        # set_event_callback(None) on another thread waits for this one's callback.
        return self._event_thread == threading.get_ident()

    @property
    def dropped_events(self) -> int:
        """Events dropped because the queue was full, since the connection opened."""
        with self._use() as transport:
            return int(getattr(self._lib, self._prefix + "dropped_events")(transport))
