"""camsdk.wia, the WIA camera's module (Windows only). Here, on Linux, it imports and says
that WIA exists only on Windows from every entry point; its records are laid out as
camwia.h lays them out, and its results are named and raised as the header says."""
from __future__ import annotations

import ctypes
import sys

import pytest

import camsdk
from camsdk import errors, wia

elsewhere = pytest.mark.skipif(sys.platform == "win32", reason="the Linux package's behaviour")


@elsewhere
def test_every_entry_point_says_wia_is_windows_only():
    for call in (wia.list_devices, lambda: wia.list_devices(True), wia.WiaCamera,
                 lambda: wia.WiaCamera("{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000")):
        with pytest.raises(wia.WiaUnavailableError, match="WIA exists only on Windows"):
            call()


def test_the_item_record_is_camwias():
    # CamWiaItem on 64-bit Windows: three pointers, the size, the GUID, the SYSTEMTIME,
    # the type and the parent.
    offsets = {name: getattr(wia._Item, name).offset for name, _ in wia._Item._fields_}
    assert offsets == {"name": 0, "fullName": 8, "fileName": 16, "size": 24, "format": 32,
                       "time": 48, "type": 64, "parent": 68}
    assert ctypes.sizeof(wia._Item) == 72
    assert ctypes.sizeof(wia._Device) == 40


def test_an_item_reads_as_the_host_wants_it():
    raw = wia._Item()
    raw.name, raw.fullName, raw.fileName = "IMG_0001", "0001\\Root\\IMG_0001", "IMG_0001.JPG"
    raw.size, raw.type, raw.parent = 3000, wia.ITEM_IMAGE | wia.ITEM_FILE, wia.NO_PARENT
    raw.format.bytes[:] = bytes.fromhex("aeb3b4b9 e0fa f44e b9f5 76b8e37de6ac".replace(" ", ""))
    raw.time.year, raw.time.month, raw.time.day, raw.time.ms = 2026, 12, 31, 125
    item = wia._item(raw)
    assert (item.name, item.full_name, item.file_name, item.size) == (
        "IMG_0001", "0001\\Root\\IMG_0001", "IMG_0001.JPG", 3000)
    assert item.is_file and item.parent is None
    assert item.format.bytes_le == bytes(raw.format.bytes)
    assert item.time is not None and (item.time.year, item.time.microsecond) == (2026, 125000)
    raw.time.year = 0
    assert wia._item(raw).time is None


@pytest.mark.parametrize("hresult, step, kind", [
    (wia.E_NO_ITEM, 8, wia.WiaError),
    (wia.E_SIZE, 10, wia.WiaError),
    (wia.E_CANCELLED, 10, errors.DownloadStoppedError),
    (0x80070050, 9, errors.DownloadFileExistsError),
    (0x80070070, 9, errors.DiskFullError),
    (0x80070005, 9, errors.DownloadAccessError),
    (errors.E_INVALIDARG, 0, errors.InvalidArgumentError),
    (0x80210009, 10, wia.WiaError),  # WIA_ERROR_ITEM_DELETED, passed on
])
def test_each_result_raises_its_exception_with_the_step(hresult, step, kind):
    error = wia._error("camwia_download", hresult, step)
    assert type(error) is kind
    assert error.hresult == hresult
    if isinstance(error, wia.WiaError):
        assert error.step == step and f"at step {step} ({wia.STEPS[step]})" in str(error)
    assert wia._error("camwia_download", 0, 0) is None
    assert camsdk.result_name(wia.E_NO_ITEM) == "CAMWIA_E_NO_ITEM"
