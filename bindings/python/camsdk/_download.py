"""What a download needs beside the C call: the callbacks C calls (the file's sink and the
progress), which never let an exception go by, and the temporary file a download to a
path writes before it is put in place.

An exception raised in a callback is kept and the transfer stops: the sink answers
"stop" from then on, and a directory download (whose file the library writes) is made to
stop at its next exchange. CPython raises a pending KeyboardInterrupt as a callback
begins, before any of its own code runs; ctypes then hands the exception to
``sys.unraisablehook`` and returns to C as if nothing had happened. The package's hook
takes such an exception back to the transfer whose callback it came from, so it stops
the transfer as any other and is raised to the caller.
"""
from __future__ import annotations

import ctypes
import errno
import os
import signal
import socket
import sys
import secrets
import threading
from typing import Any, Callable

from . import _native
from .errors import (DirectoryNotFoundError, DiskFullError, DownloadAccessError,
                     DownloadFileError, DownloadFileExistsError, DownloadNotADirectoryError,
                     DownloadStoppedError, E_PTP_FILE_EXISTS, E_PTP_STOPPED, E_PTP_WRITE,
                     FileSystemLimitError)

SINK, PROGRESS = _native.CamPtpSink, _native.CamPtpProgress

_STOP, _GO_ON = 1, 0


Options = _native.CamPtpDownloadOptions


class Transfer:
    """One download's callbacks and what they saw: the bytes written, the total the
    library told, and the first exception raised (``failure``); ``options`` is what the
    library's call takes, its stop flag set by the first exception (the library stops
    before its next request)."""

    def __init__(self, progress: Callable[[int, int], object] | None,
                 write: Callable[[bytes], object] | None, flags: int, chunk_size: int,
                 deadline_ms: int) -> None:
        if progress is not None and not callable(progress):
            raise TypeError(f"progress: a callable or None expected, "
                            f"{type(progress).__name__} given")
        self.failure: BaseException | None = None
        self.written = 0
        self.total: int | None = None
        self._progress, self._write = progress, write
        self.native_progress = PROGRESS(self._told)
        self.native_sink = SINK(self._take) if write is not None else None
        self.stop = ctypes.c_int32(0)
        self.options = Options(ctypes.sizeof(Options), flags, chunk_size, deadline_ms,
                               self.native_progress, None, ctypes.pointer(self.stop))
        _watch()

    def _told(self, _context: object, done: int, total: int) -> None:
        try:
            self.total = total
            if self._progress is not None and self.failure is None:
                self._progress(done, total)
        except BaseException as error:  # noqa: BLE001 - kept, raised to the caller
            self.fail(error)

    def _take(self, _context: object, address: int, size: int) -> int:
        try:
            if self.failure is not None:
                return _STOP
            assert self._write is not None
            self._write(ctypes.string_at(address, size))
            self.written += size
            return _GO_ON
        except BaseException as error:  # noqa: BLE001 - kept, raised to the caller
            self.fail(error)
            return _STOP

    def fail(self, error: BaseException) -> None:
        """Keeps the first exception and stops the transfer."""
        if self.failure is None:
            self.failure = error
            self.stop.value = 1

    def end(self) -> None:
        """The C call returned: no callback of this transfer runs again."""
        self._progress = self._write = None

    def outcome(self, error: BaseException, path: str | None) -> BaseException:
        """What the download raises after ``error`` ended its C call: the callbacks'
        exception when there was one; the library's file results with the path."""
        failure = self.failure if self.failure is not None else error
        if path is not None and isinstance(failure, DownloadFileError):
            return file_error(failure, path)
        return failure

    def raise_failure(self) -> None:
        """Raises the callbacks' exception after a call that returned S_OK."""
        if self.failure is not None:
            raise self.failure

    def check_complete(self) -> None:
        """A download whose sink missed bytes is no success (a chunk lost to an exception
        that never reached the package)."""
        if self.total is not None and self.written != self.total:
            if self.failure is not None:
                raise self.failure
            raise DownloadStoppedError("camptp_download", E_PTP_STOPPED,
                                       f"{self.written} of {self.total} bytes written")


class Interruptible:
    """``with Interruptible(transfer, device):`` around a download's C call, so that
    Ctrl-C ends it at once, even while the camera stalls a request.

    Python runs its SIGINT handler (which raises KeyboardInterrupt) only between
    bytecodes, so a call blocked in C would see it only when its request ends (the
    transport's timeout). The C signal handler also writes the signal's number to the
    wakeup file descriptor (``signal.set_wakeup_fd``): a thread of this block reads it,
    sets the transfer's stop flag and tells the transport to give up its wait (when the
    device can be told: ``_give_up``). The call then returns at once, and the
    KeyboardInterrupt is raised as it returns; the half-written file is removed as after
    any failure. Only on the main thread (where SIGINT is delivered) and with Python's
    own SIGINT handler; a descriptor set before is handed every byte and set again."""

    def __init__(self, transfer: Transfer, device: object) -> None:
        self._transfer = transfer
        self._give_up = getattr(device, "_give_up", None)
        self._watcher: threading.Thread | None = None
        self._gave_up = False

    def __enter__(self) -> "Interruptible":
        if (threading.current_thread() is not threading.main_thread()
                or signal.getsignal(signal.SIGINT) is not signal.default_int_handler):
            return self
        self._reader, self._writer = socket.socketpair()
        self._reader.setblocking(True)
        self._writer.setblocking(False)
        try:
            self._previous = signal.set_wakeup_fd(self._writer.fileno())
        except (ValueError, OSError):
            self._close()
            return self
        self._watcher = threading.Thread(target=self._watch, name="camsdk-interrupt",
                                         daemon=True)
        self._watcher.start()
        return self

    def _watch(self) -> None:
        while True:
            try:
                got = self._reader.recv(64)
            except OSError:
                return
            if not got or 0 in got:  # closed, or the block's end
                return
            if self._previous >= 0:
                try:
                    os.write(self._previous, got)
                except OSError:
                    pass
            if signal.SIGINT in got and not self._gave_up:
                self._gave_up = True
                self._transfer.stop.value = 1  # the flag first: the next request too
                if self._give_up is not None:
                    self._give_up(True)

    def __exit__(self, *exc: object) -> None:
        if self._watcher is None:
            return
        # (A second Ctrl-C in here still leaves the transport's operations free to run.)
        try:
            signal.set_wakeup_fd(self._previous)
            try:
                self._writer.send(b"\0")
            except OSError:
                pass
            self._watcher.join()
        finally:
            self._close()
            if self._gave_up and self._give_up is not None:
                self._give_up(False)

    def _close(self) -> None:
        self._reader.close()
        self._writer.close()


_previous_hook: Callable[[Any], object] = sys.unraisablehook
_hook_lock = threading.Lock()


def _unraisable(arguments: Any) -> None:
    owner = getattr(arguments.object, "__self__", None)
    if isinstance(owner, Transfer) and arguments.exc_value is not None:
        owner.fail(arguments.exc_value)
        return
    _previous_hook(arguments)


def _watch() -> None:
    """Puts the package's hook first (again, should another have replaced it)."""
    global _previous_hook
    with _hook_lock:
        if sys.unraisablehook is not _unraisable:
            _previous_hook = sys.unraisablehook
            sys.unraisablehook = _unraisable


_watch()

_BY_ERRNO: dict[int, type[DownloadFileError]] = {
    errno.ENOENT: DirectoryNotFoundError, errno.EACCES: DownloadAccessError,
    errno.EPERM: DownloadAccessError, errno.EROFS: DownloadAccessError,
    errno.ENOSPC: DiskFullError, getattr(errno, "EDQUOT", errno.ENOSPC): DiskFullError,
    errno.EFBIG: FileSystemLimitError,
    errno.ENOTDIR: DownloadNotADirectoryError, errno.EEXIST: DownloadFileExistsError,
}


def file_error(failure: BaseException, path: str) -> BaseException:
    """``failure`` with the download's path: the package's own file errors get it as
    their ``filename``; an OSError of the file itself becomes the package's error of its
    cause."""
    if isinstance(failure, DownloadFileError):
        if failure.filename is None:
            failure.filename = path
        return failure
    if isinstance(failure, OSError) and failure.errno is not None:
        cls = _BY_ERRNO.get(failure.errno, DownloadFileError)
        made = cls("camptp_download", E_PTP_WRITE, failure.strerror or str(failure))
        made.filename = path
        made.__cause__ = failure
        return made
    return failure


class PartFile:
    """``with PartFile(path, overwrite) as part``: a temporary file beside ``path`` that
    ``place()`` gives the path's name; left without ``place()``, it is removed."""

    def __init__(self, target: str, overwrite: bool) -> None:
        self.target, self._overwrite = target, overwrite
        self._part: str | None = None
        self._file: Any = None

    def __enter__(self) -> "PartFile":
        if not self._overwrite and os.path.lexists(self.target):
            raise _exists(self.target)
        directory = os.path.dirname(os.path.abspath(self.target))
        try:
            fd, self._part = _create_part(directory)
        except OSError as error:
            raise file_error(error, self.target) from None
        self._file = os.fdopen(fd, "wb")
        return self

    def write(self, data: bytes) -> None:
        try:
            self._file.write(data)
        except OSError as error:
            raise file_error(error, self.target) from None

    def place(self) -> None:
        """Gives the complete file its name: replacing a file there only with overwrite."""
        assert self._part is not None
        try:
            self._file.close()
            if self._overwrite:
                os.replace(self._part, self.target)
            else:
                _place_new(self._part, self.target)
        except BaseException as error:
            raise file_error(error, self.target) from None
        self._part = None

    def __exit__(self, *exc: object) -> None:
        if self._part is None:
            return
        part, self._part = self._part, None
        try:
            self._file.close()
        except OSError:
            pass  # its bytes are thrown away
        try:
            os.unlink(part)
        except FileNotFoundError:
            pass


def _create_part(directory: str) -> tuple[int, str]:
    """A new temporary file in ``directory``, with the permissions a new file gets there
    (the umask's, as ``open`` gives them)."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0)
    for _ in range(100):
        path = os.path.join(directory, f".camsdk-{os.getpid()}-{secrets.token_hex(4)}.part")
        try:
            return os.open(path, flags, 0o666), path
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, "no free temporary name", directory)


def _exists(path: str) -> DownloadFileExistsError:
    error = DownloadFileExistsError("camptp_download", E_PTP_FILE_EXISTS,
                                    "a file of that name exists")
    error.filename = path
    return error


def _place_new(part: str, target: str) -> None:
    """Renames ``part`` to ``target`` unless a file of that name exists (then
    DownloadFileExistsError). Windows' rename never replaces; elsewhere a hard link does
    the same, and where the filesystem has none (FAT, exFAT) an exclusive create claims
    the name before the rename."""
    if os.name == "nt":
        try:
            os.rename(part, target)
        except FileExistsError:
            raise _exists(target) from None
        return
    try:
        os.link(part, target)
    except FileExistsError:
        raise _exists(target) from None
    except OSError:
        try:
            os.close(os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
        except FileExistsError:
            raise _exists(target) from None
        os.replace(part, target)
        return
    os.unlink(part)
