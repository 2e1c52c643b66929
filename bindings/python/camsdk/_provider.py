"""What every device provider of the package shares: a native object that calls run
through, and a close that waits for them.

A provider's object (the simulated camera, a transport) is freed by its C library's
close function. A Camera on another thread may be inside a call that uses it, so every
use enters the provider first and leaves it after: closing marks the provider closed
(new uses are refused with ValueError), waits until the uses in flight have left, and
only then frees the object. Calls share the provider; close is exclusive. On a thread
that a use in flight may be waiting for, close() does not wait: the last use frees it.

A new provider derives from :class:`Provider`, passes its object and the function that
frees it, and wraps each of its own C calls in ``with self._use() as handle:``.
"""
from __future__ import annotations

import atexit
import threading
import weakref
from typing import Any, Callable


class _Use:
    """``with provider._use() as handle``: the native object, held open for the block."""

    __slots__ = ("_provider",)

    def __init__(self, provider: "Provider") -> None:
        self._provider = provider

    def __enter__(self) -> int:
        return self._provider._enter()

    def __exit__(self, *exc: object) -> None:
        self._provider._leave()


#: Every provider not yet closed, so that the interpreter's exit frees their native
#: objects while the modules they use are still whole.
_open: "weakref.WeakValueDictionary[int, Provider]" = weakref.WeakValueDictionary()
_thread = threading.get_ident
_order = iter(range(1 << 62))


class Provider:
    """A native object that calls run through; ``close()`` waits for them."""

    _kind = "provider"  # named in the ValueError of a closed one

    def __init__(self, handle: int, destroy: Callable[[int], None], device: int) -> None:
        self._state = threading.Lock()
        self._drained: threading.Event | None = None  # set by the last use, once closing
        # The threads inside a use, and how often (none: no use in flight).
        self._users: dict[int, int] = {}
        self._deferred: int | None = None
        self._handle_value: int | None = handle
        self._destroy = destroy
        self._device = device
        _open[next(_order)] = self

    def __repr__(self) -> str:
        return f"<camsdk.{type(self).__name__} {'closed' if self.closed else 'open'}>"

    def _enter(self) -> int:
        # What may raise comes before the counts change (a KeyboardInterrupt lands after a
        # call into C), so a use is counted whole or not at all.
        me = _thread()
        with self._state:
            handle = self._handle_value
            if not handle:
                raise ValueError(f"the {self._kind} is closed")
            users = self._users
            users[me] = users.get(me, 0) + 1
            return handle

    def _leave(self) -> None:
        me = _thread()
        with self._state:
            users = self._users
            left = users[me] - 1
            if left:
                users[me] = left
            else:
                del users[me]
            if users or self._drained is None:
                return
            self._drained.set()
            handle, self._deferred = self._deferred, None
        if handle:  # closed by a thread that could not wait: the last use frees it
            self._release(handle)

    def _use(self) -> _Use:
        return _Use(self)


    @property
    def closed(self) -> bool:
        return not getattr(self, "_handle_value", None)

    def close(self) -> None:
        """Refuses new uses, waits for those in flight, then frees the native object.
        Safe to call again, and from several threads at once. Called on a thread that is
        itself inside a use (a callback of a call through this provider), it does not
        wait: the last use in flight frees the object."""
        state = getattr(self, "_state", None)
        if state is None:  # the constructor failed before there was an object
            return
        with state:
            handle, self._handle_value = self._handle_value, None
            if self._drained is None:
                self._drained = threading.Event()
            if not self._users:
                self._drained.set()
            elif threading.get_ident() in self._users or self._must_not_wait():
                if handle:
                    self._deferred = handle  # the last use in flight frees it
                return
        self._drained.wait()  # every closer waits until the uses in flight have left
        if handle:
            self._release(handle)

    def _close_without_waiting(self) -> None:
        """close() that never waits: with a use in flight (a daemon thread's call at the
        interpreter's exit) the last use frees the object."""
        with self._state:
            handle, self._handle_value = self._handle_value, None
            if self._drained is None:
                self._drained = threading.Event()
            if self._users:
                self._deferred = handle
                return
            self._drained.set()
        if handle:
            self._release(handle)

    def _release(self, handle: int) -> None:
        self._closing()
        self._destroy(handle)

    def _must_not_wait(self) -> bool:
        """True on a thread that a use in flight may be waiting for (a transport's event
        thread, which set_event_callback(None) joins): close() there leaves the release
        to the last use in flight instead of waiting for it."""
        return False

    def _closing(self) -> None:
        """What a provider does between the last call's end and its object's release."""

    def __enter__(self) -> Any:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        # Nothing refers to the provider any more, so no call is in flight through it:
        # the object is freed at once. Late in the interpreter's exit the modules' names
        # may be gone; a finalizer raises nothing.
        try:
            handle, self._handle_value = self._handle_value, None
            if handle:
                self._release(handle)
        except Exception:  # noqa: BLE001 - a finalizer has no one to raise to
            pass


@atexit.register
def _close_all() -> None:
    """Closes the providers still open when the interpreter exits, newest first (a
    server before its camera), while every module is whole."""
    for key in sorted(_open.keys(), reverse=True):
        provider = _open.get(key)
        if provider is not None:
            try:
                provider._close_without_waiting()
            except Exception:  # noqa: BLE001 - the exit goes on
                pass
