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

import threading
from typing import Callable


class _Use:
    """``with provider._use() as handle``: the native object, held open for the block."""

    __slots__ = ("_provider",)

    def __init__(self, provider: "Provider") -> None:
        self._provider = provider

    def __enter__(self) -> int:
        return self._provider._enter()

    def __exit__(self, *exc) -> None:
        self._provider._leave()


class Provider:
    """A native object that calls run through; ``close()`` waits for them."""

    _kind = "provider"  # named in the ValueError of a closed one

    def __init__(self, handle: int, destroy: Callable[[int], None], device: int) -> None:
        self._state = threading.Lock()
        self._drained: threading.Event | None = None  # set by the last use, once closing
        self._uses = 0
        self._handle_value = handle
        self._destroy = destroy
        self._device = device

    def _enter(self) -> int:
        with self._state:
            if not self._handle_value:
                raise ValueError(f"the {self._kind} is closed")
            self._uses += 1
            return self._handle_value

    def _leave(self) -> None:
        with self._state:
            self._uses -= 1
            if self._uses or self._drained is None:
                return
            self._drained.set()
            handle, self._deferred = getattr(self, "_deferred", None), None
        if handle:  # closed by a thread that could not wait: the last use frees it
            self._closing()
            self._destroy(handle)

    def _use(self) -> _Use:
        return _Use(self)

    def _enter_device(self) -> int:
        """Enters the provider for a Camera's call; the address for CamSession.device."""
        with self._state:
            if not self._handle_value:
                raise ValueError(f"the {self._kind} is closed")
            self._uses += 1
            return self._device

    @property
    def closed(self) -> bool:
        return not getattr(self, "_handle_value", None)

    def close(self) -> None:
        """Refuses new uses, waits for those in flight, then frees the native object.
        Safe to call again, and from several threads at once."""
        state = getattr(self, "_state", None)
        if state is None:  # the constructor failed before there was an object
            return
        with state:
            handle, self._handle_value = self._handle_value, None
            if self._drained is None:
                self._drained = threading.Event()
            if not self._uses:
                self._drained.set()
            elif handle and self._must_not_wait():
                self._deferred = handle  # the last use in flight frees it
                return
        self._drained.wait()  # every closer waits until the uses in flight have left
        if handle:
            self._closing()
            self._destroy(handle)

    def _must_not_wait(self) -> bool:
        """True on a thread that a use in flight may be waiting for (a transport's event
        thread, which set_event_callback(None) joins): close() there leaves the release
        to the last use in flight instead of waiting for it."""
        return False

    def _closing(self) -> None:
        """What a provider does between the last call's end and its object's release."""

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()
