"""Every fault of the simulated camera, and every failure of the SDK, raised as the
exception of its family with the result the C interface gives."""
from __future__ import annotations

import pytest

import camsdk
from camsdk import TagEntry
from conftest import OPERATIONS, SOURCE_DIR

#: The exception family of each result the fault switches produce.
FAMILY = {
    0x00000000: None,
    0x00000001: camsdk.EscapeSFalse,
    0xA0002019: camsdk.CameraRefused,
    0xA000A081: camsdk.ChecksumError,  # a refusal with 0xA081 is the checksum result
    0x8007001F: camsdk.EscapeFailed,
    0x8007000D: camsdk.MalformedAnswer,
}

SWITCHES = {
    "response_code": camsdk.SimCamera.fault_response_code,
    "escape_result": camsdk.SimCamera.fault_escape_result,
    "reported_count": camsdk.SimCamera.fault_reported_count,
    "answer": camsdk.SimCamera.fault_answer,
}


def fault_cases():
    import json
    from conftest import LIBRARY_DIR
    with open(LIBRARY_DIR / "camsdk_reference.json", encoding="utf-8") as f:
        faults = json.load(f)["faults"]
    for fault in faults:
        for operation, result in fault["results"].items():
            yield pytest.param(fault["switch"], fault["value"], operation, result,
                               id=f"{fault['switch']}={fault['value']:#x}-{operation}")


@pytest.mark.parametrize("switch, value, operation, result", fault_cases())
def test_each_fault_gives_the_c_result_as_its_exception(sim, camera, switch, value, operation,
                                                        result):
    SWITCHES[switch](sim, value)
    family = FAMILY[result]
    if family is None:
        OPERATIONS[operation](camera)
        return
    with pytest.raises(family) as error:
        OPERATIONS[operation](camera)
    assert type(error.value) is family
    assert error.value.hresult == result and error.value.operation == f"nxl_{operation}"
    assert sim.exchanges == 1


def test_a_refusal_carries_the_response_code_and_its_name(sim, camera, reference):
    for code in (0x2002, 0x2019, 0x201D):
        sim.fault_response_code(code)
        with pytest.raises(camsdk.CameraRefused) as error:
            camera.snap_command(1)
        assert error.value.response_code == code
        assert error.value.response_name == reference["response_names"][str(code)]
        assert f"{code:04X} {error.value.response_name}" in str(error.value)


def test_the_result_codes_and_buffer_sizes_are_the_headers(reference):
    constants = reference["constants"]
    for name in ("S_OK", "S_FALSE", "E_INVALIDARG", "E_NOINTERFACE", "E_FAIL", "E_OUTOFMEMORY",
                 "E_CAM_CHECKSUM", "E_CAM_MALFORMED"):
        assert getattr(camsdk.errors, name) == constants[name], name
    assert camsdk.camera.SHORT_COMMAND_SIZE == constants["CAM_SHORT_COMMAND_MIN_SIZE"]
    assert camsdk.camera.SHORT_RESPONSE_SIZE == constants["CAM_SHORT_RESPONSE_MIN_SIZE"]
    assert camsdk.camera.LONG_COMMAND_SIZE == constants["CAM_LONG_COMMAND_MIN_SIZE"]
    assert camsdk.camera._HEADER == constants["CAM_RESPONSE_HEADER_SIZE"]


def test_response_names_are_the_c_sides(reference):
    for code, name in reference["response_names"].items():
        assert camsdk.response_name(int(code)) == name


def test_a_cleared_fault_is_gone(sim, camera):
    sim.fault_response_code(0x2019)
    sim.fault_answer(camsdk.ANSWER_CUT)
    sim.clear_faults()
    assert camera.config_api()


@pytest.mark.parametrize("escape_result, family", [
    (0x80004005, camsdk.EscapeFailed),   # E_FAIL from Escape is not a buffer fault
    (0x80070057, camsdk.EscapeFailed),   # nor is E_INVALIDARG an argument fault
    (0x8007000E, camsdk.OutOfMemory),
    (0x00000002, camsdk.EscapeSFalse),   # any success code other than S_OK
])
def test_escape_results_that_look_like_the_sdks_own(sim, camera, escape_result, family):
    sim.fault_escape_result(escape_result)
    with pytest.raises(family) as error:
        camera.config_api()
    assert error.value.hresult == escape_result


def test_failures_before_the_exchange(sim):
    with pytest.raises(camsdk.NoDevice) as error:
        camsdk.Camera(None).snap_command(1)
    assert error.value.hresult == 0x80004002

    camera = camsdk.Camera(sim, short_response_size=29, long_response_size=29)
    for call in (lambda: camera.snap_command(1), lambda: camera.config_api(),
                 lambda: camera.get_movie_file_info()):
        with pytest.raises(camsdk.BuffersTooSmall) as error:
            call()
        assert error.value.hresult == 0x80004005
    assert sim.exchanges == 0


@pytest.mark.parametrize("entries", [
    [TagEntry(1, 13, 1, bytes(8))],                       # type above 12
    [TagEntry(1, camsdk.records.TAG_LONG, 1, None)],      # a count and no value
    [TagEntry(i, camsdk.records.TAG_DOUBLE, 1, bytes(8)) for i in range(13)],  # > 255 bytes
], ids=["type", "no value", "too long"])
def test_focus_lists_the_sdk_refuses_are_value_errors(sim, camera, entries):
    with pytest.raises(ValueError) as error:
        camera.set_cam_data_group_focus(entries)
    assert isinstance(error.value, camsdk.InvalidArgument)
    assert error.value.hresult == 0x80070057
    assert sim.exchanges == 0


def test_every_failed_allocation_is_a_memory_error_and_holds_nothing(sim, allocator):
    camera = camsdk.Camera(sim, library_suffix="_seam", task_free=allocator.free)
    for read in (camera.config_api, camera.get_cam_data_group_movie):
        allocator.reset(0)
        whole = read()
        calls = allocator.calls()
        assert calls == 1 + sum(e.value is not None for e in whole)
        for fail_at in range(1, calls + 1):
            allocator.reset(fail_at)
            with pytest.raises(MemoryError) as error:
                read()
            assert isinstance(error.value, camsdk.OutOfMemory)
            assert allocator.live() == 0
        allocator.reset(0)
    allocator.reset(1)
    with pytest.raises(MemoryError):
        camera.set_cam_data_group_focus([TagEntry(1, 3, 1, b"\1\0")])
    allocator.reset(0)
    assert allocator.live() == 0
    assert camera.task_memory.received == camera.task_memory.freed > 0


def test_a_closed_simulated_camera_is_refused():
    sim = camsdk.SimCamera()
    camera = camsdk.Camera(sim)
    sim.close()
    sim.close()  # twice is harmless
    for call in (lambda: sim.fault_answer(camsdk.ANSWER_CUT), lambda: sim.exchanges,
                 lambda: camera.snap_command(1)):  # the camera's session no longer reaches it
        with pytest.raises(ValueError, match="closed"):
            call()


def _header_results() -> list[tuple[str, int]]:
    """Every result constant the libraries' headers define: (name, value)."""
    import re
    found = []
    for header in ("include/camsdk.h", "include/camtransport.h", "ptpip/camptpip.h",
                   "usb/camusb.h", "ptp/camptp.h", "wia/camwia.h"):
        text = (SOURCE_DIR / header).read_text(encoding="utf-8")
        for name, value in re.findall(r"#define (\w*E_\w+) \(\(HRESULT\)(0x[0-9A-Fa-f]{8})L?\)",
                                      text):
            found.append((name, int(value, 16)))
    return found


#: The function a result comes from, by its name's prefix, and the name the package gives
#: it there (the transports' shared results carry PTP/IP's names in the package).
_FROM = {"CAMPTP_": "camptp_download", "CAMUSB_": "camusb_open", "CAMPTPIP_": "camptpip_connect",
         "CAM_TRANSPORT_": "nxl_ConfigAPI", "CAMWIA_": "camwia_open", "": "nxl_ConfigAPI"}


def test_every_result_in_the_headers_has_a_name():
    results = _header_results()
    assert len(results) >= 30
    for name, value in results:
        prefix = next(p for p in _FROM if name.startswith(p))
        got = camsdk.result_name(value, _FROM[prefix])
        expected = name.replace("CAM_TRANSPORT_", "CAMPTPIP_")
        if name.endswith("_E_INSUFFICIENT_BUFFER"):
            expected = "E_CAM_INSUFFICIENT_BUFFER"  # the SDK's own result of that value
        assert got == expected, (name, hex(value))
        assert camsdk.result_name(value) not in ("Escape failure",
                                                 "Escape success other than S_OK"), name
