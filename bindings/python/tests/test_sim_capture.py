"""The simulated camera's capture behaviours and its in-process events (camsim.h's
camsim_capture_behaviour and camsim_read_event), as a tethering host's test sets them."""
from __future__ import annotations

import pytest

from camsdk import sim as camsim


def test_two_objects_and_a_duplicate_then_capture_complete(sim, camera):
    sim.capture_behaviour(camsim.CAPTURE_OBJECTS, 2)
    sim.capture_behaviour(camsim.CAPTURE_DUPLICATE_ADDED, 1)
    camera.snap_command(1)
    events = [sim.read_event() for _ in range(4)]
    assert [(e.code, e.params) for e in events] == [
        (0x4002, (6,)), (0x4002, (7,)), (0x4002, (6,)), (0x400D, ())]
    assert all(e.transaction_id == 1 for e in events)  # raised by the first command
    assert sim.read_event() is None


def test_capture_complete_on_a_timer_until_cleared(sim):
    sim.capture_behaviour(camsim.CAPTURE_COMPLETE_EVERY_MS, 20)
    event = sim.read_event(5000)
    assert (event.code, event.transaction_id, event.params) == (0x400D, 0xFFFFFFFF, ())
    sim.clear_faults()
    while sim.read_event() is not None:  # what was due already
        pass
    assert sim.read_event(100) is None


def test_arguments_are_checked(sim):
    with pytest.raises(ValueError):
        sim.capture_behaviour(camsim.CAPTURE_OBJECTS, -1)
    with pytest.raises(ValueError):
        sim.read_event(-1)
    sim.capture_behaviour(camsim.CAPTURE_OBJECTS, 99)  # out of range: ignored by the camera
