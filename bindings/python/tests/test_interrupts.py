"""Downloads that are interrupted, row by row: an exception from the progress callback or
the file, a KeyboardInterrupt raised in a callback, and a real SIGINT that arrives while
the library is inside an exchange (so that CPython raises it as a callback begins, before
any of the callback's own code). Every mode (into a directory, to a path, to a file
object) must raise the interruption, stop the transfer, leave no file of the final name
and no temporary file, keep a file that was there, and leave the camera usable; no
download may come back as a success with bytes missing."""
from __future__ import annotations

import io
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

import pytest

import camsdk
from test_standard import expected_bytes

HANDLE = 1  # CAM_0001.JPG, 8421376 bytes: 129 chunks of the default buffer
SIZE = 8421376
FINAL = "CAM_0001.JPG"
OLD = b"the user's old file"


class Interrupted(Exception):
    """What the file or the progress callback raises in these rows."""


def _raise_at(limit: int, error: BaseException):
    def progress(done: int, total: int) -> None:
        if done > limit:
            raise error
    return progress


def _sigint_at(limit: int):
    """Sends the process a real SIGINT from the progress callback once past ``limit``:
    Python raises KeyboardInterrupt wherever the main thread next runs its code."""
    sent = []

    def progress(done: int, total: int) -> None:
        if done > limit and not sent:
            sent.append(done)
            os.kill(os.getpid(), signal.SIGINT)
    return progress


def _sigint_from_a_thread():
    """Sends SIGINT from another thread while the download runs (the main thread is most
    likely inside the library's exchange then, and meets it as a callback begins)."""
    timer = threading.Timer(0.01, os.kill, (os.getpid(), signal.SIGINT))
    started = []

    def progress(done: int, total: int) -> None:
        if not started:
            started.append(done)
            timer.start()
    return progress, timer


class _Mode:
    """How a row downloads: into the directory, to a path in it, to a file object."""

    def __init__(self, name: str) -> None:
        self.name = name

    def target(self, directory: Path) -> Path:
        return directory / (FINAL if self.name != "path" else "copy.jpg")

    def run(self, camera: camsdk.Camera, directory: Path, handle: int = HANDLE,
            **options) -> object:
        if self.name == "directory":
            return camera.download_to_dir(handle, directory, **options)
        if self.name == "path":
            return camera.download(handle, directory / "copy.jpg", **options)
        return camera.download(handle, _Discard(), **options)


class _Discard:
    def write(self, data: bytes) -> int:
        return len(data)


MODES = [_Mode("directory"), _Mode("path"), _Mode("file object")]

def _calls_the_camera(camera: camsdk.Camera):
    def progress(done: int, total: int) -> None:
        if done > 1_000_000:
            camera.snap_command(1)
    return progress


#: (id, progress of (camera), the exception the download raises). Each stops the transfer.
INTERRUPTIONS = [
    ("progress raises", lambda c: _raise_at(1_000_000, Interrupted("stop")), Interrupted),
    ("progress raises KeyboardInterrupt",
     lambda c: _raise_at(1_000_000, KeyboardInterrupt()), KeyboardInterrupt),
    ("SIGINT from progress", lambda c: _sigint_at(1_000_000), KeyboardInterrupt),
    ("progress calls the same camera", _calls_the_camera, camsdk.ReentrantCallError),
]


def _left(directory: Path) -> list[str]:
    return sorted(p.name for p in directory.iterdir())


@pytest.mark.parametrize("mode", MODES, ids=[m.name for m in MODES])
@pytest.mark.parametrize("make, error", [row[1:] for row in INTERRUPTIONS],
                         ids=[row[0] for row in INTERRUPTIONS])
@pytest.mark.parametrize("overwrite", [False, True], ids=["new", "over an old file"])
def test_an_interrupted_download_stops_and_leaves_nothing(sim, camera, tmp_path, mode, make,
                                                         error, overwrite):
    target = mode.target(tmp_path)
    if overwrite and mode.name != "file object":
        target.write_bytes(OLD)
    told: list[int] = []
    inner = make(camera)

    def progress(done: int, total: int) -> None:
        told.append(done)
        inner(done, total)

    before = sim.exchanges
    with pytest.raises(error):
        mode.run(camera, tmp_path, progress=progress, overwrite=overwrite)
    # It stopped at the next chunk, not at the end.
    assert told[-1] < SIZE and len(told) < 40
    assert sim.exchanges - before < 40
    expected = [target.name] if overwrite and mode.name != "file object" else []
    assert _left(tmp_path) == expected, "a file half-written or the old one lost"
    if expected:
        assert target.read_bytes() == OLD
    # The camera goes on: the next download is whole.
    data = io.BytesIO()
    assert camera.download(HANDLE, data) == SIZE
    assert data.getvalue()[:4096] == expected_bytes(HANDLE, 4096)


@pytest.mark.parametrize("mode", MODES, ids=[m.name for m in MODES])
def test_sigint_while_the_library_exchanges_stops_the_download(camera, tmp_path, mode):
    """The interrupt lands while the main thread is in C: CPython raises it as the next
    callback begins, outside the callback's own try. The download must still stop and
    raise it, never return short as a success. (A few tries: the timer may fire between
    two callbacks or inside one; each must end the same way.) The object is the 96 MB
    movie, whose download lasts long enough for the timer."""
    for _ in range(3):
        progress, timer = _sigint_from_a_thread()
        try:
            with pytest.raises(KeyboardInterrupt):
                mode.run(camera, tmp_path, handle=5, progress=progress)
        finally:
            timer.cancel()
            timer.join()
        assert _left(tmp_path) == []


def test_a_file_that_fails_stops_the_download(camera, tmp_path):
    class Full(io.RawIOBase):
        def __init__(self) -> None:
            self.writes = 0

        def writable(self) -> bool:
            return True

        def write(self, b) -> int:
            self.writes += 1
            if self.writes == 3:
                raise OSError(28, "No space left on device")
            return len(b)

    full = Full()
    with pytest.raises(OSError, match="No space"):
        camera.download(HANDLE, full)
    assert full.writes == 3  # the sink said stop: nothing more was written


def test_an_exception_at_the_last_chunk_still_fails_the_download(camera, tmp_path):
    """Alike in every mode: every byte arrived, but the caller was told of a failure, so
    no file is named."""
    for mode in MODES[:2]:
        with pytest.raises(Interrupted):
            mode.run(camera, tmp_path, progress=_raise_at(SIZE - 1, Interrupted("late")))
    assert _left(tmp_path) == []


def test_a_download_past_its_deadline_is_a_timeout(camera, tmp_path):
    for mode in MODES:
        with pytest.raises(TimeoutError) as raised:
            mode.run(camera, tmp_path, handle=5, deadline=0.001,
                     progress=lambda d, t: time.sleep(0.002))
        assert isinstance(raised.value, camsdk.DownloadDeadlineError)
    assert _left(tmp_path) == []


#: (id, call on (camera, directory), the exception, its errno). Before any exchange.
FILE_FAULTS = [
    ("directory missing", lambda c, d: c.download_to_dir(HANDLE, d / "none"),
     FileNotFoundError),
    ("directory is a file", lambda c, d: c.download_to_dir(HANDLE, d / "file"),
     NotADirectoryError),
    ("path's directory missing", lambda c, d: c.download(HANDLE, d / "none" / "x.jpg"),
     FileNotFoundError),
    ("path exists", lambda c, d: c.download(HANDLE, d / "file"), FileExistsError),
    ("file in the directory exists",
     lambda c, d: (c.download_to_dir(HANDLE, d), c.download_to_dir(HANDLE, d)),
     FileExistsError),
]


@pytest.mark.parametrize("call, error", [row[1:] for row in FILE_FAULTS],
                         ids=[row[0] for row in FILE_FAULTS])
def test_a_file_that_cannot_be_made_is_an_oserror_with_its_path(camera, tmp_path, call, error):
    (tmp_path / "file").write_bytes(OLD)
    with pytest.raises(error) as raised:
        call(camera, tmp_path)
    assert isinstance(raised.value, camsdk.DownloadFileError)
    assert raised.value.filename and str(tmp_path) in raised.value.filename
    assert (tmp_path / "file").read_bytes() == OLD
    assert not [n for n in _left(tmp_path) if n.endswith(".part")]


@pytest.mark.skipif(os.geteuid() == 0, reason="root writes into read-only directories")
def test_a_read_only_directory_is_a_permission_error(camera, tmp_path):
    locked = tmp_path / "locked"
    locked.mkdir()
    locked.chmod(0o500)
    try:
        for call in (lambda: camera.download_to_dir(HANDLE, locked),
                     lambda: camera.download(HANDLE, locked / "x.jpg")):
            with pytest.raises(OSError) as raised:
                call()
            assert isinstance(raised.value, camsdk.DownloadFileError)
    finally:
        locked.chmod(0o700)


def test_a_file_size_limit_is_an_oserror_and_leaves_nothing(tmp_path):
    """The disk refuses (a file size limit, as FAT32's 4 GiB or ulimit -f; SIGXFSZ ignored,
    as a host that downloads must): into a directory (the library writes) and to a path
    (the package writes) alike, an OSError of that cause with the path, nothing left."""
    script = tmp_path / "limited.py"
    out = tmp_path / "out"
    out.mkdir()
    script.write_text(textwrap.dedent(f"""
        import resource, signal, sys
        import camsdk
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, resource.RLIM_INFINITY))
        with camsdk.SimCamera() as sim, camsdk.Camera(sim) as camera:
            for call in (lambda: camera.download_to_dir(1, {str(out)!r}),
                         lambda: camera.download(1, {str(out / "copy.jpg")!r})):
                try:
                    call()
                except camsdk.DownloadFileError as error:
                    print(type(error).__name__, error.errno, error.filename)
    """))
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                          timeout=60, env=os.environ)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert [line.split()[0] for line in lines] == ["FileSystemLimitError"] * 2, lines
    assert lines[0].endswith(str(out)) and lines[1].endswith("copy.jpg")
    assert _left(out) == []


@pytest.mark.parametrize("mode", MODES, ids=[m.name for m in MODES])
def test_sigint_while_the_camera_stalls_a_chunk_ends_the_download_at_once(sim, tmp_path, mode):
    """Over PTP/IP the camera stops in the middle of a chunk's answer: a SIGINT then ends
    the download within a few milliseconds (the transport gives up its wait), not at the
    transport's 30 s timeout, raises KeyboardInterrupt and leaves nothing. The connection
    is broken by it; lowered and reconnected, the camera downloads again."""
    with sim.listen("127.0.0.1", 0) as server, \
            camsdk.PtpIpTransport(f"127.0.0.1:{server.port}", 5000) as transport:
        transport.set_timeout(30000)
        camera = camsdk.Camera(transport)
        sent: list[float] = []

        def interrupt() -> None:
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        timer = threading.Timer(0.3, interrupt)

        def progress(done: int, total: int) -> None:
            if done and not timer.is_alive() and not sent:
                sim.fault_network(camsdk.sim.NET_STALL)  # the next chunk stalls
                timer.start()

        try:
            with pytest.raises(KeyboardInterrupt):
                mode.run(camera, tmp_path, progress=progress)
            ended = time.monotonic()
        finally:
            timer.cancel()
            timer.join()
        assert sent and ended - sent[0] < 5
        assert _left(tmp_path) == []
        assert transport.status() == camsdk.errors.E_TRANSPORT_CANCELLED
        sim.clear_faults()
        transport.reconnect()
        assert camera.download(HANDLE, io.BytesIO()) == SIZE
