"""Nothing grows: Python memory under tracemalloc, and the SDK's own blocks through the
test builds' allocator, over many rounds of every operation."""
from __future__ import annotations

import gc
import tracemalloc

import camsdk
from conftest import OPERATIONS


def every_operation(camera):
    for run in OPERATIONS.values():
        run(camera)


def test_rounds_of_every_operation_leave_nothing_behind(allocator):
    with camsdk.SimCamera() as sim:
        camera = camsdk.Camera(sim, library_suffix="_seam", task_free=allocator.free)
        allocator.reset(0)
        for _ in range(20):  # warm up: the libraries, their functions, the caches
            every_operation(camera)
        gc.collect()
        tracemalloc.start()
        before = tracemalloc.take_snapshot()
        for _ in range(300):
            every_operation(camera)
        gc.collect()
        after = tracemalloc.take_snapshot()
        tracemalloc.stop()
        grown = sum(s.size_diff for s in after.compare_to(before, "filename"))
        assert grown < 16 * 1024, after.compare_to(before, "lineno")[:5]
        assert allocator.live() == 0
        # Each round reads two lists: the movie group's array and its 5 values, the
        # configuration list's array and its 7.
        assert camera.task_memory.received == camera.task_memory.freed == 320 * (6 + 8)
        del camera
    assert camsdk.SimCamera.live == 0


def test_cameras_are_destroyed_with_their_last_reference():
    live = camsdk.SimCamera.live
    sim = camsdk.SimCamera()
    camera = camsdk.Camera(sim)
    camera.snap_command(1)
    assert camsdk.SimCamera.live == live + 1
    del sim, camera
    gc.collect()
    assert camsdk.SimCamera.live == live
