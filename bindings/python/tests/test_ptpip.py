"""The same operations over PTP/IP: the simulated camera served on 127.0.0.1, reached
through the transport, gives the records the C interface gives in process; the
network's faults come out as the transport's results."""
from __future__ import annotations

import sys
import threading
import time

import pytest

import camsdk
from camsdk import ptpip, sim as simulated
from conftest import OPERATIONS
from test_operations import entries_as_reference


@pytest.fixture
def served(sim):
    with sim.listen("127.0.0.1", 0) as server:
        yield server


@pytest.fixture
def transport(served):
    with camsdk.PtpIpTransport(f"127.0.0.1:{served.port}", 5000) as connection:
        connection.set_timeout(5000)
        yield connection


def test_every_operation_over_the_network_gives_the_c_records(sim, served, transport,
                                                               reference):
    camera = camsdk.Camera(transport)
    for name in ("SnapCommand", "SetCamClockAdj", "SetCamDataGrp1", "SetCamDataGrp2",
                 "SetCamDataGrp4", "SetCamDataGroupFocus"):
        OPERATIONS[name](camera)
    assert bytes(camera.get_cam_data_grp1().to_c()).hex() == reference["group1_read"]
    assert bytes(sim.group4().to_c()).hex() == reference["camera"]["group4"]
    assert entries_as_reference(sim.focus_entries()) == reference["focus_held"]
    assert entries_as_reference(camera.config_api()) == reference["config_list"]
    assert entries_as_reference(camera.get_cam_data_group_movie()) == reference["movie_group"]
    listing = camera.get_movie_file_info(7, 8)
    assert listing.count == 5 and len(listing.raw) == reference["file_listing"]["length"] - 30
    assert served.connections == 1
    assert transport.status() == 0


def test_a_refusal_and_a_spoilt_answer_cross_the_network(sim, transport):
    camera = camsdk.Camera(transport)
    sim.fault_response_code(0x2019)
    with pytest.raises(camsdk.CameraRefused) as error:
        camera.snap_command(1)
    assert error.value.response_name == "Device Busy"
    sim.clear_faults()
    sim.fault_answer(camsdk.ANSWER_BAD_CHECKSUM)
    with pytest.raises(camsdk.ChecksumError):
        camera.config_api()
    assert transport.status() == 0  # neither breaks the connection


@pytest.mark.parametrize("fault, result", [
    (simulated.NET_CLOSE_MID_DATA, ptpip.E_CLOSED),
    (simulated.NET_SHORT_LENGTH, ptpip.E_PROTOCOL),
    (simulated.NET_HUGE_LENGTH, ptpip.E_PROTOCOL),
    (simulated.NET_WRONG_TRANSACTION, ptpip.E_PROTOCOL),
    (simulated.NET_OVERRUN, ptpip.E_PROTOCOL),
    (simulated.NET_STALL, ptpip.E_TIMEOUT),
])
def test_a_broken_connection_fails_fast_until_it_reconnects(sim, transport, fault, result):
    camera = camsdk.Camera(transport)
    transport.set_timeout(300)
    sim.fault_network(fault)
    with pytest.raises(camsdk.EscapeFailed) as error:
        camera.config_api()
    assert error.value.hresult == result
    # The transport's own exception, named, and caught by the handler written first.
    assert isinstance(error.value, camsdk.TransportError)
    assert camsdk.result_name(result) in str(error.value)
    assert transport.status() == result
    exchanges = sim.exchanges
    with pytest.raises(camsdk.EscapeFailed):
        camera.snap_command(1)  # at once, without the network
    assert sim.exchanges == exchanges
    with pytest.raises(ptpip.TransportError) as error:
        transport.read_event()
    assert error.value.hresult == result
    sim.clear_faults()
    transport.reconnect()
    assert transport.status() == 0 and camera.config_api()


def test_events_and_probes(sim, served, transport):
    camera = camsdk.Camera(transport)
    assert transport.read_event() is None
    sim.fault_network(simulated.NET_EVENTS)
    camera.snap_command(1)
    event = transport.read_event(1000)
    assert event is not None and event.code == 0xC001 and event.params == (sim.exchanges,)
    assert transport.dropped_events == 0
    sim.fault_network(simulated.NET_PROBE)
    camera.snap_command(2)
    assert served.probe_responses == 2 and sim.snap_value == 2


def test_events_without_polling(sim, served, transport):
    camera = camsdk.Camera(transport)
    sim.fault_network(simulated.NET_EVENTS)
    seen, arrived = [], threading.Event()

    def on_event(event):
        if event.code != 0xC001:
            return  # a snap's capture events (ObjectAdded, CaptureComplete) go by
        seen.append(event)
        if len(seen) < 3:
            camera.snap_command(len(seen) + 1)  # the callback may use the same transport
        else:
            arrived.set()
        raise RuntimeError("dropped, and the events go on")

    with pytest.raises(TypeError):
        transport.set_event_callback(42)
    unraisable = []
    previous, sys.unraisablehook = sys.unraisablehook, unraisable.append
    try:
        transport.set_event_callback(on_event)
        camera.snap_command(1)
        assert arrived.wait(10)
        transport.set_event_callback(None)
    finally:
        sys.unraisablehook = previous
    assert [e.code for e in seen] == [0xC001] * 3 and sim.snap_count == 3
    assert len(unraisable) == 3 and isinstance(unraisable[0].exc_value, RuntimeError)


def test_closing_from_the_callback_while_another_thread_stops_it(sim, served):
    transport = camsdk.PtpIpTransport(f"127.0.0.1:{served.port}", 5000)
    camera = camsdk.Camera(transport)
    sim.fault_network(simulated.NET_EVENTS)
    inside, stopping, done = threading.Event(), threading.Event(), threading.Event()

    def on_event(event):
        inside.set()
        stopping.wait(10)  # the other thread is now in set_event_callback(None)
        transport.close()  # neither waits for the other
        done.set()

    transport.set_event_callback(on_event)
    camera.snap_command(1)
    assert inside.wait(10)
    stopper = threading.Thread(target=lambda: transport.set_event_callback(None))
    stopper.start()
    time.sleep(0.2)  # in set_event_callback(None), waiting for the callback
    stopping.set()
    stopper.join(10)
    assert not stopper.is_alive() and done.is_set() and transport.closed
    with pytest.raises(ValueError):
        camera.snap_command(2)


def test_identities(served):
    default = ptpip.PtpIpTransport.default_identity()
    assert default.name == "camsdk" and len(default.guid) == 16
    me = ptpip.Identity(bytes(range(16)), "caf\u00e9 \U0001F4F7")
    with camsdk.PtpIpTransport(f"127.0.0.1:{served.port}", 5000, identity=me) as connection:
        camera = connection.camera_identity
        assert camera.guid == b"camsim-responder" and camera.name == "camsim"
        assert camera.protocol_version == 0x00010000
    for bad, error in ((ptpip.Identity(b"short", "x"), ValueError),
                       (ptpip.Identity(bytes(16), "x" * 256), camsdk.InvalidArgument),
                       (ptpip.Identity(bytes(16), "a\0b"), ValueError),
                       ("not an identity", TypeError)):
        with pytest.raises(error):
            camsdk.PtpIpTransport(f"127.0.0.1:{served.port}", 5000, identity=bad)


def test_connecting_fails_as_documented(sim, served):
    sim.fault_network(simulated.NET_INIT_FAIL)
    with pytest.raises(ptpip.InitFailed):
        camsdk.PtpIpTransport(f"127.0.0.1:{served.port}", 2000)
    port = served.port
    served.stop()
    with pytest.raises(camsdk.ConnectRefused) as error:
        camsdk.PtpIpTransport(f"127.0.0.1:{port}", 2000)
    assert "CAMPTPIP_E_CONNECT_REFUSED (0x800704C9)" in str(error.value)
    # Handlers as people write them, the transport's before the SDK's root.
    try:
        camsdk.PtpIpTransport(f"127.0.0.1:{port}", 2000)
    except camsdk.TransportError:
        caught = "transport"
    except camsdk.CamsdkError:
        caught = "sdk"
    assert caught == "transport"
    with pytest.raises(camsdk.InvalidArgument):
        camsdk.PtpIpTransport("127.0.0.1:0", 2000)


def test_a_closed_transport_is_refused(served):
    transport = camsdk.PtpIpTransport(f"127.0.0.1:{served.port}", 5000)
    camera = camsdk.Camera(transport)
    camera.snap_command(1)
    transport.close()
    with pytest.raises(ValueError, match="closed"):
        camera.snap_command(1)


def test_discover_refuses_bad_arguments_before_it_browses():
    # (Browsing itself runs only in a network namespace of its own: tests/discovery.)
    for timeout, kind in ((-1.0, ValueError), (float("nan"), ValueError), ("2", TypeError),
                          (True, TypeError)):
        with pytest.raises(kind):
            ptpip.discover(timeout)
    with pytest.raises(TypeError):
        ptpip.discover(1.0, until=3)
    with pytest.raises(TypeError):
        ptpip.discover(1.0, on_gone="x")
    assert camsdk.discover is ptpip.discover
    assert issubclass(camsdk.NoNetworkError, camsdk.TransportError)


def test_a_network_camera_gives_its_address():
    v4 = ptpip.NetworkCamera("Kamera", "cam.local", 15740, ("127.0.0.1",), ("::1",))
    assert v4.address == "127.0.0.1:15740"
    v6 = ptpip.NetworkCamera("Kamera", "cam.local", 15741, (), ("::1",))
    assert v6.address == "[::1]:15741"
