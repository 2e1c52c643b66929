"""The same operations over USB: the simulated camera plugged in by camsim-usb (which runs
this suite with CAMSDK_USB_TESTBED set; elsewhere only the tests that need no camera run),
reached through the USB transport, gives the records the C interface gives in process."""
from __future__ import annotations

import os
import sys

import pytest

import camsdk
from camsdk import usb
from conftest import OPERATIONS
from test_operations import entries_as_reference

plugged = pytest.mark.skipif(not os.environ.get("CAMSDK_USB_TESTBED"),
                             reason="runs with the simulated camera plugged in (camsim-usb)")
pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"),
                                reason="the USB transport is built for Linux")


@pytest.fixture
def transport():
    with usb.UsbTransport() as opened:
        opened.set_timeout(5000)
        yield opened


@plugged
def test_the_simulated_camera_is_listed():
    devices = usb.list_devices()
    assert [(d.bus, d.address, d.vendor_id, d.product_id) for d in devices] == [(1, 2, 0xFFFF, 0x5D01)]
    assert (devices[0].manufacturer, devices[0].product, devices[0].serial) == (
        "camsdk", "Simulated camera", "SIM0001")
    assert devices[0].ports == (2,)


@plugged
def test_every_operation_over_usb_gives_the_c_records(transport, reference):
    camera = camsdk.Camera(transport)
    for name in ("SnapCommand", "SetCamClockAdj", "SetCamDataGrp1", "SetCamDataGrp2",
                 "SetCamDataGrp4", "SetCamDataGroupFocus"):
        OPERATIONS[name](camera)
    assert bytes(camera.get_cam_data_grp1().to_c()).hex() == reference["group1_read"]
    assert entries_as_reference(camera.config_api()) == reference["config_list"]
    assert entries_as_reference(camera.get_cam_data_group_movie()) == reference["movie_group"]
    listing = camera.get_movie_file_info(7, 8)
    assert listing.count == 5 and len(listing.raw) == reference["file_listing"]["length"] - 30
    assert transport.status() == 0


@plugged
def test_opening_by_address_or_serial():
    with usb.UsbTransport(1, 2) as by_address:
        camsdk.Camera(by_address).snap_command(1)
    with usb.UsbTransport(serial="SIM0001") as by_serial:
        camsdk.Camera(by_serial).snap_command(2)
    with pytest.raises(usb.NoCamera) as error:
        usb.UsbTransport(serial="NONE")
    assert error.value.hresult == usb.E_NO_CAMERA


def test_no_camera_where_none_is_plugged_in():
    if os.environ.get("CAMSDK_USB_TESTBED"):
        pytest.skip("a camera is plugged in")
    assert usb.list_devices() == []
    with pytest.raises(usb.NoCamera):
        usb.UsbTransport()


def test_arguments_are_checked_before_anything_is_opened():
    with pytest.raises(ValueError):
        usb.UsbTransport(bus=256)
    with pytest.raises(TypeError):
        usb.UsbTransport(serial=5)
    with pytest.raises(camsdk.InvalidArgument):
        usb.UsbTransport(bus=1)  # a bus without an address


@plugged
def test_a_closed_transport_refuses_to_run(transport):
    camera = camsdk.Camera(transport)
    transport.close()
    with pytest.raises(ValueError):
        camera.snap_command(1)
