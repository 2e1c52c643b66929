"""Fixtures: the build's facts, a fresh simulated camera and a Camera on it, the scenario's
inputs (the same as the C reference program's), and the suite-wide leak check."""
from __future__ import annotations

import ctypes
import json
import os
from pathlib import Path

import pytest

import camsdk
from camsdk import ClockAdjustment, Group1, Group2, Group4, TagEntry

LIBRARY_DIR = Path(os.environ["CAMSDK_LIBRARY_DIR"])
SOURCE_DIR = Path(os.environ["CAMSDK_SOURCE_DIR"])

# The scenario's inputs, as bindings/facts/reference.cpp has them.
SNAP = 0x1234
CLOCK = ClockAdjustment(0x01020304, 0x0506)
GROUP1 = Group1(0xFFFF, *[0x10 + i for i in range(9)], 0x1909, 0x1A, 0x1B0B,
                *[0x10 + i for i in range(12, 16)])
GROUP2 = Group2(0x5555, bytes(0x20 + i for i in range(16)))
GROUP4 = Group4(0xFFFF, *[0x30 + i for i in range(11)], bytes(range(0x40, 0x46)), 0x3C, 0x3D)
FOCUS = [TagEntry(0x0201, camsdk.records.TAG_SHORT, 2, bytes.fromhex("6400c800")),
         TagEntry(0x0202, camsdk.records.TAG_ASCII, 6, b"NEAR\0\0"),
         TagEntry(0x0203, camsdk.records.TAG_RATIONAL, 1, bytes.fromhex("0100000002000000")),
         TagEntry(0x0204, camsdk.records.TAG_LONG, 0, None)]
FILE_REQUEST = 7
FILE_CAPACITY = 8

#: Each operation with the scenario's inputs, by the name of its C function's operation.
OPERATIONS = {
    "SnapCommand": lambda c: c.snap_command(SNAP),
    "SetCamClockAdj": lambda c: c.set_cam_clock_adj(CLOCK),
    "SetCamDataGrp1": lambda c: c.set_cam_data_grp1(GROUP1),
    "GetCamDataGrp1": lambda c: c.get_cam_data_grp1(),
    "SetCamDataGrp2": lambda c: c.set_cam_data_grp2(GROUP2),
    "SetCamDataGrp4": lambda c: c.set_cam_data_grp4(GROUP4),
    "GetCamDataGroupMovie": lambda c: c.get_cam_data_group_movie(),
    "ConfigAPI": lambda c: c.config_api(),
    "SetCamDataGroupFocus": lambda c: c.set_cam_data_group_focus(FOCUS),
    "GetMovieFileInfo": lambda c: c.get_movie_file_info(FILE_REQUEST, FILE_CAPACITY),
}


@pytest.fixture(scope="session")
def reference() -> dict:
    with open(LIBRARY_DIR / "camsdk_reference.json", encoding="utf-8") as f:
        return json.load(f)


@pytest.fixture
def sim():
    with camsdk.SimCamera() as camera:
        yield camera


@pytest.fixture
def camera(sim) -> camsdk.Camera:
    return camsdk.Camera(sim)


class TestAllocator:
    """The test allocator the SDK's test builds (NEXAL_<Op>_seam) allocate through."""

    def __init__(self) -> None:
        lib = ctypes.CDLL(str(LIBRARY_DIR / "libcamsdk_test_allocator.so"))
        self.reset = lib.camsdk_test_alloc_reset
        self.reset.argtypes, self.reset.restype = [ctypes.c_int64], None
        self.calls = lib.camsdk_test_alloc_calls
        self.calls.restype = ctypes.c_int64
        self.live = lib.camsdk_test_alloc_live
        self.live.restype = ctypes.c_int64
        self.free = lib.camsdk_test_free
        self.free.argtypes, self.free.restype = [ctypes.c_void_p], None


@pytest.fixture(scope="session")
def allocator() -> TestAllocator:
    return TestAllocator()


@pytest.fixture(scope="session", autouse=True)
def nothing_left_behind():
    """After the whole suite: every simulated camera destroyed, and every block the SDK
    handed to the package freed (the package's own count of SDK frees)."""
    yield
    import gc
    gc.collect()
    assert camsdk.SimCamera.live == 0
    assert camsdk.task_memory.received == camsdk.task_memory.freed
    assert camsdk.task_memory.freed > 0  # the suite did read lists
