"""The records' layout, checked against the numbers the build's C compiler produced."""
from __future__ import annotations

import copy
import re
import json
import os
import subprocess
import sys

import pytest

import camsdk
from camsdk import _native
from conftest import LIBRARY_DIR, SOURCE_DIR


@pytest.fixture(scope="module")
def layout() -> dict:
    with open(LIBRARY_DIR / "camsdk_layout.json", encoding="utf-8") as f:
        return json.load(f)


def test_every_record_matches_the_header(layout):
    assert set(layout) == set(_native.RECORDS)
    assert _native.layout_differences(layout) == []


@pytest.mark.parametrize("spoil, message", [
    (lambda l: l["CamSession"].update(size=88), "CamSession: 80 bytes here, 88 in C"),
    (lambda l: l["TagEntry"]["offsets"].update(value=4), "TagEntry.value: offset 8 here, 4 in C"),
    (lambda l: l["CamDataGrp1"]["offsets"].pop("field15"), "CamDataGrp1: members"),
    (lambda l: l.update(NewRecord={"size": 1, "offsets": {}}), "NewRecord: in C but not"),
    (lambda l: l.pop("CamClockAdj"), "CamClockAdj: not in the layout file"),
    # camptp's and the transports' records are held to the same facts.
    (lambda l: l["CamPtpDeviceInfo"]["offsets"].update(model=80),
     "CamPtpDeviceInfo.model: offset 88 here, 80 in C"),
    (lambda l: l["CamPtpObjectInfo"].update(size=52 + 4 * 1024), "CamPtpObjectInfo: 3124 bytes"),
    (lambda l: l["CamEvent"]["offsets"].pop("params"), "CamEvent: members"),
])
def test_every_kind_of_difference_is_found(layout, spoil, message):
    spoilt = copy.deepcopy(layout)
    spoil(spoilt)
    assert any(d.startswith(message) for d in _native.layout_differences(spoilt))


@pytest.mark.parametrize("record, member, offset", [
    ("CamDataGrp4", "field11", 14),
    ("CamPtpObjectInfo", "captureDate", 52 + 768 + 4),
    ("CamPtpDownloadOptions", "stop", 28),
])
def test_a_misplaced_member_makes_the_import_fail(layout, tmp_path, record, member, offset):
    spoilt = copy.deepcopy(layout)
    spoilt[record]["offsets"][member] = offset
    path = tmp_path / "camsdk_layout.json"
    path.write_text(json.dumps(spoilt))
    run = subprocess.run([sys.executable, "-c", "import camsdk"], capture_output=True, text=True,
                         env={**os.environ, "CAMSDK_LAYOUT": str(path)}, cwd=tmp_path)
    assert run.returncode != 0
    assert "LayoutMismatch" in run.stderr and f"{record}.{member}" in run.stderr


def test_the_libraries_and_methods_are_the_operation_lists():
    rows = [line.split()[:2] for line in (SOURCE_DIR / "operations.txt").read_text().splitlines()
            if line.strip() and not line.startswith("#")]
    assert sorted(camsdk.LIBRARIES) == sorted(tuple(row) for row in rows)
    assert len(camsdk.LIBRARIES) == 10
    assert set(camsdk.camera.METHODS) == {function for _, function in rows}
    assert set(camsdk.camera.METHODS) == set(camsdk.camera._ARGUMENTS)
    assert all(callable(getattr(camsdk.Camera, m)) for m in camsdk.camera.METHODS.values())


def declared(header: str, prefix: str) -> set[str]:
    """The functions a header declares: the names before "(" on lines that start a
    declaration."""
    text = (SOURCE_DIR / header).read_text()
    return {match for line in text.splitlines() if line[:1].isalpha()
            for match in re.findall(rf"\b({prefix}_[a-z0-9_]+)\(", line)}


def test_every_function_of_the_simulated_camera_and_the_transport_is_wrapped():
    assert declared("sim/camsim.h", "camsim") | declared("sim/camsim_server.h", "camsim") == set(
        camsdk.sim.FUNCTIONS)
    assert declared("ptpip/camptpip.h", "camptpip") == set(camsdk.ptpip._FUNCTIONS)
