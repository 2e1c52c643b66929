"""Misuse of the public API, row by row: wrong types and out-of-range values raise
Python's own errors before anything reaches C, and threads that share a Camera, resize
its buffers or close its device under a call neither crash the interpreter nor get wrong
data. Every row runs against the test builds of the libraries (their allocator counts
the SDK's blocks): nothing is sent for a refused argument and nothing is left held."""
from __future__ import annotations

import ctypes
import io
import os
import subprocess
import sys
import textwrap
import threading
import time
import tracemalloc

import pytest

import camsdk
from camsdk import ClockAdjustment, Group1, Group2, Group4, TagEntry
from conftest import FOCUS
from test_operations import entries_as_reference

LONG = camsdk.records.TAG_LONG


@pytest.fixture(autouse=True)
def switch_often():
    """Every row with the interpreter switching threads every microsecond, so that a
    race between threads shows in a few hundred calls."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


def _seam_camera(device, allocator) -> camsdk.Camera:
    return camsdk.Camera(device, library_suffix="_seam", task_free=allocator.free)


#: (id, call on (sim, camera), the exception it raises). Each row is refused before the
#: SDK is called.
WRONG_ARGUMENTS = [
    ("device above 64 bits", lambda s, c: camsdk.Camera(2**64 + 5), ValueError),
    ("negative device", lambda s, c: camsdk.Camera(-1), ValueError),
    ("device of another type", lambda s, c: camsdk.Camera("sim"), TypeError),
    ("device set to a str", lambda s, c: setattr(c, "device", 1.5), TypeError),
    ("port above 65535", lambda s, c: s.listen("127.0.0.1", 65536), ValueError),
    ("port of another type", lambda s, c: s.listen("127.0.0.1", "80"), TypeError),
    ("address of another type", lambda s, c: s.listen(127), TypeError),
    ("transport address of another type", lambda s, c: camsdk.PtpIpTransport(5), TypeError),
    ("transport timeout below 0",
     lambda s, c: camsdk.PtpIpTransport("127.0.0.1:1", -1), ValueError),
    ("response code above 16 bits", lambda s, c: s.fault_response_code(0x12019), ValueError),
    ("response code of another type", lambda s, c: s.fault_response_code("x"), TypeError),
    ("reported count below 0", lambda s, c: s.fault_reported_count(-1), ValueError),
    ("escape result above 32 bits", lambda s, c: s.fault_escape_result(2**32), ValueError),
    ("snap above 16 bits", lambda s, c: c.snap_command(0x10000), ValueError),
    ("snap of another type", lambda s, c: c.snap_command(1.0), TypeError),
    ("snap as a bool", lambda s, c: c.snap_command(True), TypeError),
    ("clock adjustment of None", lambda s, c: c.set_cam_clock_adj(None), TypeError),
    ("group 1 of another record", lambda s, c: c.set_cam_data_grp1(Group2()), TypeError),
    ("group 1 field above 8 bits", lambda s, c: c.set_cam_data_grp1(Group1(field0=256)),
     ValueError),
    ("group 1 base of another type", lambda s, c: c.get_cam_data_grp1({}), TypeError),
    ("group 2 field as an int", lambda s, c: c.set_cam_data_grp2(Group2(field=16)), TypeError),
    ("group 2 field of 15 bytes", lambda s, c: c.set_cam_data_grp2(Group2(field=bytes(15))),
     ValueError),
    ("group 4 field11 as a str", lambda s, c: c.set_cam_data_grp4(Group4(field11="abcdef")),
     TypeError),
    ("clock adjust16 above 16 bits",
     lambda s, c: c.set_cam_clock_adj(ClockAdjustment(0, 0x10000)), ValueError),
    ("focus list of None", lambda s, c: c.set_cam_data_group_focus(None), TypeError),
    ("focus entry of another type", lambda s, c: c.set_cam_data_group_focus([(1, 3, 1)]),
     TypeError),
    ("focus value as a huge int",
     lambda s, c: c.set_cam_data_group_focus([TagEntry(1, LONG, 1, 2**40)]), TypeError),
    ("focus count above 32 bits",
     lambda s, c: c.set_cam_data_group_focus([TagEntry(1, LONG, 2**32, bytes(4))]), ValueError),
    ("focus value shorter than its count",
     lambda s, c: c.set_cam_data_group_focus([TagEntry(1, LONG, 2, bytes(4))]), ValueError),
    ("listing capacity of 2**31", lambda s, c: c.get_movie_file_info(0, 2**31), ValueError),
    ("listing capacity below 0", lambda s, c: c.get_movie_file_info(0, -1), ValueError),
    ("listing request of another type", lambda s, c: c.get_movie_file_info("7"), TypeError),
    ("buffer size above 32 bits", lambda s, c: setattr(c, "long_response_size", 2**32),
     ValueError),
    ("buffer size of another type", lambda s, c: setattr(c, "short_command_size", "293"),
     TypeError),
    ("buffer size of 2**32 - 1", lambda s, c: setattr(c, "short_command_size", 2**32 - 1),
     ValueError),
    ("buffer size of 2**31", lambda s, c: setattr(c, "long_response_size", 2**31), ValueError),
    ("listing capacity of 2**30", lambda s, c: c.get_movie_file_info(0, 2**30), ValueError),
    ("object handle above 32 bits", lambda s, c: c.object_info(2**32 + 5), ValueError),
    ("object handle as a str", lambda s, c: c.object_info("5"), TypeError),
    ("object handle of None", lambda s, c: c.object_info(None), TypeError),
    ("object handle as a float", lambda s, c: c.object_info(5.0), TypeError),
    ("download handle above 32 bits", lambda s, c: c.download(2**32 + 4, io.BytesIO()),
     ValueError),
    ("download to None", lambda s, c: c.download(4, None), TypeError),
    ("download to a number", lambda s, c: c.download_to_dir(4, 5), TypeError),
    ("download chunk size below 0",
     lambda s, c: c.download(4, io.BytesIO(), chunk_size=-1), ValueError),
    ("download progress not callable",
     lambda s, c: c.download(4, io.BytesIO(), progress=5), TypeError),
    ("download overwrite as an int",
     lambda s, c: c.download(4, io.BytesIO(), overwrite=1), TypeError),
    ("objects of storage -1", lambda s, c: c.objects(storage_id=-1), ValueError),
    ("capture format above 32 bits", lambda s, c: c.initiate_capture(0, 2**40), ValueError),
    ("capture storage as a str", lambda s, c: c.initiate_capture("1"), TypeError),
    ("events timeout below 0", lambda s, c: list(camsdk.events(None, timeout=-1)), ValueError),
    ("both timeouts", lambda s, c: camsdk.PtpIpTransport("127.0.0.1:1", 5,
                                                         connect_timeout=1.0), TypeError),
    ("timeout as a str", lambda s, c: camsdk.PtpIpTransport("127.0.0.1:1",
                                                            connect_timeout="1"), TypeError),
]


@pytest.mark.parametrize("call, error", [row[1:] for row in WRONG_ARGUMENTS],
                         ids=[row[0] for row in WRONG_ARGUMENTS])
def test_a_wrong_argument_raises_pythons_own_error_and_sends_nothing(sim, allocator, call,
                                                                     error):
    camera = _seam_camera(sim, allocator)
    allocator.reset(0)
    with pytest.raises(error) as raised:
        call(sim, camera)
    assert type(raised.value) in (error, camsdk.InvalidArgument)
    assert sim.exchanges == 0 and sim.snap_count == 0
    assert allocator.live() == 0
    # The camera is still whole: nothing was stored half-checked.
    camera.snap_command(1)
    assert sim.snap_value == 1


def test_a_closed_provider_is_refused_before_it_is_stored(sim):
    camera = camsdk.Camera(sim)
    other = camsdk.SimCamera()
    other.close()
    with pytest.raises(ValueError, match="closed"):
        camsdk.Camera(other)
    with pytest.raises(ValueError, match="closed"):
        camera.device = other
    assert camera.device is sim
    camera.snap_command(2)


# ---- threads ---------------------------------------------------------------------------

ROUNDS = 400  # calls per thread: enough that an unguarded run crashes or lies


def _run_threads(*targets) -> list[BaseException]:
    """Runs each target on its own thread; the unexpected exceptions they raised."""
    errors: list[BaseException] = []

    def guarded(target):
        try:
            target()
        except BaseException as e:  # noqa: B902 - reported to the test
            errors.append(e)

    threads = [threading.Thread(target=guarded, args=(t,)) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
        assert not t.is_alive(), "a thread hung"
    return errors


def _check_reads(camera, reference, rounds: int, tolerated: tuple = (), kind: int = 0) -> int:
    """Reads a list and the file listing ``rounds`` times and checks each answer against
    the C side's; ``kind`` picks the list (threads that read different lists see each
    other's answers when their calls overlap). The exceptions of ``tolerated`` end the
    loop (a closed device). Returns the rounds completed."""
    read, expected = ((camera.config_api, reference["config_list"]) if kind % 2 == 0 else
                      (camera.get_cam_data_group_movie, reference["movie_group"]))
    files = [f["name"] for f in reference["file_listing"]["files"]]
    raw = _reference_raw()
    for i in range(rounds):
        try:
            got = entries_as_reference(read())
            listing = camera.get_movie_file_info(7, 8 - kind % 3)
        except tolerated:
            return i
        assert got == expected, "a wrong list came back as a success"
        assert listing.count == 5
        assert [f.name_bytes.hex().ljust(256, "0") for f in listing.files] == files[:8 - kind % 3]
        assert listing.raw == raw, "another call's bytes came back as the listing's"
    return rounds


_raw: list[bytes] = []


def _reference_raw() -> bytes:
    """The listing's raw bytes, read once on one thread with nothing else running."""
    if not _raw:
        with camsdk.SimCamera() as sim:
            _raw.append(camsdk.Camera(sim).get_movie_file_info(7, 8).raw)
    return _raw[0]


_ESCAPE = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p,
                           ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32,
                           ctypes.c_void_p)


class OverlapDevice:
    """An escape device of our own that stays inside Escape for a moment and records
    how many calls were inside at once. It answers E_FAIL."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self.inside = self.most = self.calls = 0
        self._escape = _ESCAPE(self._run)  # kept alive with the device
        self._table = (ctypes.c_void_p * 5)(None, None, None, None,
                                            ctypes.cast(self._escape, ctypes.c_void_p))
        self._object = ctypes.c_void_p(ctypes.addressof(self._table))
        self.address = ctypes.addressof(self._object)

    def _run(self, *_arguments) -> int:
        with self._lock:
            self.inside += 1
            self.calls += 1
            self.most = max(self.most, self.inside)
        time.sleep(0.0005)
        with self._lock:
            self.inside -= 1
        return -0x7FFFBFFB  # E_FAIL


def test_calls_on_one_camera_never_overlap():
    device = OverlapDevice()
    camera = camsdk.Camera(device.address)

    def calls():
        for _ in range(20):
            with pytest.raises(camsdk.EscapeFailed):
                camera.snap_command(1)

    errors = _run_threads(*[calls] * 8)
    assert not errors, errors[:3]
    assert device.calls == 160 and device.most == 1


def test_sixteen_threads_on_one_camera_get_the_right_data(sim, allocator, reference):
    camera = _seam_camera(sim, allocator)
    allocator.reset(0)
    errors = _run_threads(*[lambda k=k: _check_reads(camera, reference, ROUNDS, kind=k)
                            for k in range(16)])
    assert not errors, errors[:3]
    assert sim.file_listings == 16 * ROUNDS
    assert allocator.live() == 0


def test_resizing_a_buffer_waits_for_the_call_in_flight(sim, allocator, reference):
    camera = _seam_camera(sim, allocator)
    allocator.reset(0)
    stop = threading.Event()

    def resize():
        size = camsdk.camera.LONG_RESPONSE_SIZE
        while not stop.is_set():
            for s in (size, size * 2, 4096):
                camera.long_response_size = s
                camera.long_command_size = 38 + s % 7

    def read():
        try:
            _check_reads(camera, reference, ROUNDS)
        finally:
            stop.set()

    errors = _run_threads(read, resize)
    assert not errors, errors[:3]
    assert allocator.live() == 0


def _close_under_calls(camera, close, reference) -> None:
    """Two threads read through the camera; a third closes its device once they are well
    under way. Each read is right or refused as closed, never anything else."""
    calls = threading.Semaphore(0)

    class Counting:
        def config_api(self):
            calls.release()
            return camera.config_api()

        def get_cam_data_group_movie(self):
            calls.release()
            return camera.get_cam_data_group_movie()

        def get_movie_file_info(self, *arguments):
            return camera.get_movie_file_info(*arguments)

    def read(kind):
        _check_reads(Counting(), reference, ROUNDS, tolerated=(ValueError,), kind=kind)

    def closer():
        for _ in range(8):  # under way: 8 reads begun
            calls.acquire(timeout=10)
        close()

    errors = _run_threads(lambda: read(0), lambda: read(1), closer)
    assert not errors, errors[:3]
    with pytest.raises(ValueError, match="closed"):
        camera.snap_command(1)


def test_closing_the_simulated_camera_waits_for_the_calls_through_it(allocator, reference):
    for _ in range(100):
        sim = camsdk.SimCamera()
        camera = _seam_camera(sim, allocator)
        allocator.reset(0)
        _close_under_calls(camera, sim.close, reference)
        assert allocator.live() == 0


def test_closing_the_transport_waits_for_the_calls_through_it(sim, allocator, reference):
    with sim.listen("127.0.0.1", 0) as server:
        for _ in range(5):
            transport = camsdk.PtpIpTransport(f"127.0.0.1:{server.port}", 5000)
            transport.set_timeout(5000)
            camera = _seam_camera(transport, allocator)
            allocator.reset(0)
            _close_under_calls(camera, transport.close, reference)
            assert allocator.live() == 0


def test_close_from_two_threads_at_once_closes_once(allocator):
    live = camsdk.SimCamera.live
    for _ in range(50):
        sim = camsdk.SimCamera()
        camera = camsdk.Camera(sim)

        def call():
            try:
                camera.snap_command(1)
            except ValueError:  # the camera was closed first
                pass

        errors = _run_threads(sim.close, sim.close, call)
        assert not errors, errors[:3]
    assert camsdk.SimCamera.live == live


# ---- callbacks ---------------------------------------------------------------------------

#: (id, what progress does with (camera, sim), the exception the download raises). A
#: callback that calls the session running it is refused before it touches the session.
REENTERING = [
    ("calls an operation", lambda c, s: c.snap_command(1), camsdk.ReentrantCallError),
    ("lists the files", lambda c, s: c.get_movie_file_info(), camsdk.ReentrantCallError),
    ("resizes a buffer", lambda c, s: setattr(c, "long_response_size", 4096),
     camsdk.ReentrantCallError),
    ("changes the device", lambda c, s: setattr(c, "device", None), camsdk.ReentrantCallError),
    ("closes the camera", lambda c, s: c.close(), camsdk.ReentrantCallError),
    ("starts a download", lambda c, s: c.download(1, io.BytesIO()), camsdk.ReentrantCallError),
]


@pytest.mark.parametrize("action, error", [row[1:] for row in REENTERING],
                         ids=[row[0] for row in REENTERING])
def test_a_callback_that_calls_its_own_session_is_refused(sim, camera, action, error):
    def progress(done, total):
        action(camera, sim)

    with pytest.raises(error, match="a callback may not call the session that is running it"):
        camera.download(1, io.BytesIO(), progress=progress)
    assert camera.download(4, io.BytesIO()) == 7340032  # the session is whole


def test_a_callback_may_close_the_provider_it_runs_through():
    """Closing the simulated camera from the download's own progress must not wait for
    that download (it would wait for itself): the download ends, then the camera goes."""
    sim = camsdk.SimCamera()
    camera = camsdk.Camera(sim)
    live = camsdk.SimCamera.live
    done = camera.download(4, io.BytesIO(), progress=lambda d, t: sim.close())
    assert done == 7340032 and sim.closed and camsdk.SimCamera.live == live - 1
    with pytest.raises(ValueError, match="closed"):
        camera.snap_command(1)


def test_another_thread_waits_for_the_download_instead_of_overlapping_it(sim, camera):
    order = []

    def progress(done, total):
        if done == total:
            order.append("download's end")

    other = threading.Thread(target=lambda: (camera.snap_command(1), order.append("snap")))

    def start(done, total):
        if not other.is_alive() and not order:
            other.start()
        progress(done, total)

    camera.download(4, io.BytesIO(), progress=start)
    other.join(10)
    assert order == ["download's end", "snap"]


def test_replaced_event_callbacks_hold_nothing(sim):
    with sim.listen("127.0.0.1", 0) as server, \
            camsdk.PtpIpTransport(f"127.0.0.1:{server.port}", connect_timeout=5) as transport:
        transport.set_event_callback(lambda e: None)
        tracemalloc.start()
        before = tracemalloc.get_traced_memory()[0]
        for i in range(2000):
            transport.set_event_callback(lambda e, i=i: None)
        grown = tracemalloc.get_traced_memory()[0] - before
        tracemalloc.stop()
        transport.set_event_callback(None)
    assert grown < 64 * 1024, f"{grown} bytes held by 2,000 replaced callbacks"


def test_finalizers_at_exit_raise_nothing_and_free_the_native_objects(tmp_path):
    """A host that exits with everything open, an event handler set: nothing is printed,
    and each simulated camera is destroyed (counted after the package's own exit work)."""
    script = tmp_path / "leave_open.py"
    script.write_text(textwrap.dedent("""
        import atexit, sys
        atexit.register(lambda: print("live", sys.modules["camsdk"].SimCamera.live))
        import camsdk
        sim = camsdk.SimCamera()
        server = sim.listen("127.0.0.1", 0)
        transport = camsdk.PtpIpTransport(f"127.0.0.1:{server.port}", connect_timeout=5)
        transport.set_event_callback(lambda event: None)
        camera = camsdk.Camera(transport)
        camera.snap_command(1)
        other = camsdk.SimCamera()
        cycle = [other]
        cycle.append(cycle)
    """))
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                          timeout=60, env=os.environ)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    assert done.stdout.split() == ["live", "0"]
