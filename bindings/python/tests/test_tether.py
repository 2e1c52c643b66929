"""The tether helper over PTP/IP: each picture a capture announces is handed out once, in
order, and downloaded; a capture that announces nothing is a timeout of its own; closing
the helper gives the transport's events back."""
from __future__ import annotations

import io
import threading

import pytest

import camsdk


@pytest.fixture
def road(sim):
    with sim.listen("127.0.0.1", 0) as server, \
            camsdk.PtpIpTransport(f"127.0.0.1:{server.port}", connect_timeout=5) as transport:
        yield transport, camsdk.Camera(transport, long_response_size=1 << 20)


def test_each_capture_hands_out_its_picture_once(road, tmp_path):
    transport, camera = road
    fetched = []
    with camsdk.Tether(transport) as tether:
        for _ in range(3):
            tether.expect(5.0)
            camera.initiate_capture()
            for handle in tether:
                fetched.append(camera.download_to_dir(handle, tmp_path))
        counts = tether.counts
    assert len(fetched) == 3 and len({p.name for p in fetched}) == 3
    assert all(p.stat().st_size > 0 for p in fetched)
    assert (counts.announced, counts.expected, counts.completed, counts.duplicates) == (3, 3, 3, 0)
    assert tether.closed and "closed" in repr(tether)


def test_a_capture_that_announces_nothing_is_a_timeout_of_its_own(road):
    transport, camera = road
    with camsdk.Tether(transport) as tether:
        tether.expect(0.05)
        with pytest.raises(camsdk.NoPictureError) as raised:
            tether.next()
        assert isinstance(raised.value, TimeoutError)
        assert transport.status() == 0  # the connection is not taken for broken
        assert tether.next() is None  # it is no longer expected


def test_closing_the_tether_gives_the_events_back(road):
    transport, camera = road
    with camsdk.Tether(transport):
        pass
    seen, done = [], threading.Event()

    def on_event(event):
        seen.append(event.code)
        if event.code == camsdk.EventCode.CAPTURE_COMPLETE:
            done.set()

    transport.set_event_callback(on_event)
    camera.initiate_capture()
    assert done.wait(10)
    transport.set_event_callback(None)
    assert seen == [camsdk.EventCode.OBJECT_ADDED, camsdk.EventCode.CAPTURE_COMPLETE]
    with pytest.raises(TypeError):
        camsdk.Tether(camera)  # a transport, not a session
    buffer = io.BytesIO()
    assert camera.download(1, buffer) > 0


def test_several_objects_and_duplicates_of_one_capture(sim, road):
    transport, camera = road
    sim.capture_behaviour(camsdk.CaptureBehaviour.OBJECTS, 3)
    sim.capture_behaviour(camsdk.CaptureBehaviour.DUPLICATE_ADDED, 1)
    with camsdk.Tether(transport) as tether:
        tether.expect(5.0)
        camera.initiate_capture()
        handles = list(tether)
        counts = tether.counts
    assert len(handles) == len(set(handles)) == 3 and handles == sorted(handles)
    assert counts.announced == 3 and counts.duplicates >= 1
