"""Misuse of the public API, row by row: wrong types and out-of-range values raise
Python's own errors before anything reaches C, and threads that share a Camera, resize
its buffers or close its device under a call neither crash the interpreter nor get wrong
data. Every row runs against the test builds of the libraries (their allocator counts
the SDK's blocks): nothing is sent for a refused argument and nothing is left held."""
from __future__ import annotations

import ctypes
import threading
import time

import pytest

import camsdk
from camsdk import ClockAdjustment, Group1, Group2, Group4, TagEntry
from conftest import FOCUS
from test_operations import entries_as_reference

LONG = camsdk.records.TAG_LONG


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
    for i in range(rounds):
        try:
            got = entries_as_reference(read())
            listing = camera.get_movie_file_info(7, 8 - kind % 3)
        except tolerated:
            return i
        assert got == expected, "a wrong list came back as a success"
        assert listing.count == 5
        assert [f.name_bytes.hex().ljust(256, "0") for f in listing.files] == files[:8 - kind % 3]
    return rounds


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
