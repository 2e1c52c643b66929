"""The standard operations through the package: the DeviceInfo, the objects, downloads to
a directory, a file path and a file object with progress, and a picture taken over
PTP/IP, announced by its events (an iterator, and a callback), then downloaded."""
from __future__ import annotations

import hashlib
import io
import struct
import threading

import pytest

import camsdk


def expected_bytes(handle: int, count: int) -> bytes:
    """The first bytes of an object, by the simulated camera's rule (sim_camera.h)."""
    out = bytearray()
    mask = (1 << 64) - 1
    for word in range((count + 7) // 8):
        x = ((handle << 40) + word + 0x9E3779B97F4A7C15) & mask
        x = ((x ^ (x >> 30)) * 0xBF58476D1CE4E5B9) & mask
        x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & mask
        out += struct.pack("<Q", x ^ (x >> 31))
    return bytes(out[:count])


def test_device_info_and_objects(camera):
    info = camera.device_info()
    assert (info.manufacturer, info.model, info.standard_version) == ("camsdk", "SIMCAM-1", 100)
    assert 0x101B in info.operations and 0x901B in info.operations
    assert info.events == (0x4002, 0x4003, 0x400D, 0xC001)
    objects = camera.objects()
    assert [o.handle for o in objects] == [1, 2, 3, 4, 5]
    assert (objects[0].filename, objects[0].size, objects[0].format) == ("CAM_0001.JPG", 8421376, 0x3801)
    assert objects[3].filename == ""  # the file without a name
    with pytest.raises(camsdk.CameraRefused):
        camera.object_info(77)
    assert camsdk.task_memory.received == camsdk.task_memory.freed


def test_downloads_to_a_directory_a_path_and_a_file(camera, tmp_path):
    told = []
    into = camera.download_to_dir(4, tmp_path,
                                  progress=lambda done, total: told.append((done, total)))
    assert into == tmp_path / "object-4" and into.stat().st_size == 7340032
    assert told[-1] == (7340032, 7340032) and len(told) == -(-7340032 // (65536 - 30))
    data = into.read_bytes()
    assert data[:4096] == expected_bytes(4, 4096)
    with pytest.raises(camsdk.DownloadFileExistsError):
        camera.download_to_dir(4, tmp_path)  # the file is there: replaced only when asked
    assert camera.download_to_dir(4, tmp_path, overwrite=True) == into
    with pytest.warns(DeprecationWarning):  # the earlier call, with its earlier result
        assert camera.download(4, tmp_path, overwrite=True) == into

    assert camera.download(4, tmp_path / "copy.bin", chunk_size=100_000) == 7340032
    buffer = io.BytesIO()
    assert camera.download(4, buffer) == 7340032
    digest = hashlib.sha256(data).digest()
    assert hashlib.sha256((tmp_path / "copy.bin").read_bytes()).digest() == digest
    assert hashlib.sha256(buffer.getvalue()).digest() == digest


def test_a_failing_progress_or_file_stops_the_download(camera, tmp_path):
    def stop(done, total):
        if done > 1_000_000:
            raise KeyboardInterrupt("enough")

    with pytest.raises(KeyboardInterrupt):
        camera.download(1, tmp_path / "part.jpg", progress=stop)
    assert not (tmp_path / "part.jpg").exists()  # no half of it stays

    class Full(io.RawIOBase):
        def write(self, b):
            raise OSError("disk full")

    with pytest.raises(OSError, match="disk full"):
        camera.download(1, Full())


def test_a_picture_taken_over_ptpip_announced_by_its_events(sim):
    with sim.listen("127.0.0.1", 0) as server, \
            camsdk.PtpIpTransport(f"127.0.0.1:{server.port}", 5000) as transport:
        camera = camsdk.Camera(transport, long_response_size=1 << 20)
        camera.initiate_capture()
        codes = [(e.code, e.params) for e in camsdk.events(transport, 2000)]
        assert [c for c, _ in codes] == [0x4002, 0x400D]
        added = codes[0][1][0]
        buffer = io.BytesIO()
        assert camera.download(added, buffer) == camera.object_info(added).size
        assert buffer.getvalue()[:1024] == expected_bytes(added, 1024)

        arrived, seen = threading.Event(), []

        def on_event(event):
            seen.append(event.code)
            if event.code == 0x400D:
                arrived.set()

        transport.set_event_callback(on_event)
        camera.snap_command(1)  # the vendor snap takes a picture too
        assert arrived.wait(10)
        transport.set_event_callback(None)
        assert seen == [0x4002, 0x400D]
