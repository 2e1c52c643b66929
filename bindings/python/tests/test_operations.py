"""Every operation through the binding, compared with what the C interface gives for the
same camera state (camsdk_reference.json, written by the build's reference program)."""
from __future__ import annotations

import ctypes
import math

import pytest

import camsdk
from camsdk import Group1, Group2, TagEntry, _native
from camsdk.records import FILE_RECORD, MOVIE_RECORD, decode_listing
from conftest import OPERATIONS, FILE_CAPACITY, FILE_REQUEST, FOCUS


def entries_as_reference(entries: list[TagEntry]) -> list[dict]:
    return [{"tag": e.tag, "type": e.type, "count": e.count,
             "value": None if e.value is None else e.value.hex()} for e in entries]


def text(hex_field: str) -> str:
    return bytes.fromhex(hex_field).split(b"\0", 1)[0].decode("utf-8", "replace")


def test_the_package_under_test_is_the_installed_one():
    assert "site-packages" in camsdk.__file__


def test_the_scenario_gives_what_the_c_interface_gives(camera, sim, reference):
    for name in ("SnapCommand", "SetCamClockAdj", "SetCamDataGrp1", "SetCamDataGrp2",
                 "SetCamDataGrp4", "SetCamDataGroupFocus"):
        assert OPERATIONS[name](camera) is None

    group1 = camera.get_cam_data_grp1()
    assert bytes(group1.to_c()).hex() == reference["group1_read"]
    held = reference["camera"]
    assert sim.snap_value == held["snap_value"] and sim.snap_count == held["snap_count"]
    assert bytes(sim.clock().to_c()).hex() == held["clock"]
    assert sim.clock_adjustments == held["clock_adjustments"]
    assert bytes(sim.group1().to_c()).hex() == held["group1"]
    assert bytes(sim.group2().to_c()).hex() == held["group2"]
    assert bytes(sim.group4().to_c()).hex() == held["group4"]
    assert sim.focus_writes == held["focus_writes"]
    assert entries_as_reference(sim.focus_entries()) == reference["focus_held"]

    assert entries_as_reference(camera.get_cam_data_group_movie()) == reference["movie_group"]
    assert entries_as_reference(camera.config_api()) == reference["config_list"]

    listing = camera.get_movie_file_info(FILE_REQUEST, FILE_CAPACITY)
    expected = reference["file_listing"]
    assert listing.count == expected["count"] == sim.file_count
    assert sim.file_request == expected["request_held"]
    assert len(listing.raw) == expected["length"] - 30
    assert camera.last_response_length == expected["length"] and camera.long_pair_in_use
    assert [(f.type_tag, f.value32, f.value64, f.name) for f in listing.files] == [
        (text(f["typeTag"]), f["value32"], f["value64"], text(f["name"]))
        for f in expected["files"]]
    assert [m and (m.type_tag, m.value32, m.value64, m.name, m.second_text)
            for m in listing.movies] == [
        m and (text(m["typeTag"]), m["value32"], m["value64"], text(m["name"]),
               text(m["secondText"]))
        for m in expected["movies"]]
    assert sim.exchanges == reference["exchanges"]


def test_records_read_as_python_values(camera):
    config = {e.tag: e for e in camera.config_api()}
    assert config[0x0100].numbers() == (b"SIMCAM-1\0",)
    assert config[0x0101].numbers() == (1, 4, 0, 2)
    assert config[0x0103].numbers() == (100, 200, 400)
    assert config[0x0104].numbers() == ((-3, 1), (3, 1))
    assert config[0x0105].numbers() == (35.0,)
    assert math.isclose(config[0x0106].numbers()[0], 1.8, rel_tol=1e-6)
    # An entry of count 0 comes out all zero with no value.
    assert camera.get_cam_data_group_movie()[-1] == TagEntry(0, 0, 0, None)

    # A value that is not exactly `count` elements of its type is refused, not cut or
    # padded: a rational's half pair, a count that promises more or fewer elements.
    for entry in (TagEntry(1, 5, 1, bytes(4)), TagEntry(1, 3, 2, bytes(2)),
                  TagEntry(1, 3, 1, bytes(4)), TagEntry(1, 10, 2, bytes(8))):
        with pytest.raises(ValueError, match="elements of"):
            entry.numbers()
    assert TagEntry(1, 5, 2, bytes.fromhex("0300000001000000" "0500000002000000")).numbers() == \
        ((3, 1), (5, 2))

    files = camera.get_movie_file_info().files
    assert [f.name for f in files] == ["CAM_0001.JPG", "CAM_0002.MOV", "CAM_0003.RAW", "",
                                       "CAM_0005.MOV"]


@pytest.mark.parametrize("capacity, movies, filled", [(8, True, 5), (2, True, 2), (0, True, 0),
                                                      (8, False, 5)])
def test_the_file_listing_fills_what_was_asked_for(camera, capacity, movies, filled):
    listing = camera.get_movie_file_info(capacity=capacity, movies=movies)
    assert listing.count == 5
    assert len(listing.files) == len(listing.movies) == filled
    assert [m is not None for m in listing.movies] == [
        movies and f.type_tag == "MOV" for f in listing.files]


@pytest.mark.parametrize("call", [
    lambda c: c.snap_command(0x10000),
    lambda c: c.snap_command(-1),
    lambda c: c.set_cam_data_grp1(Group1(field0=256)),
    lambda c: c.set_cam_data_grp1(Group1(field9=0x10000)),
    lambda c: c.set_cam_data_grp2(Group2(field=bytes(15))),
    lambda c: c.set_cam_clock_adj(camsdk.ClockAdjustment(1 << 32, 0)),
    lambda c: c.set_cam_data_group_focus([TagEntry(1, 3, 2, b"\0\0\0")]),  # 4 bytes needed
    lambda c: c.set_cam_data_group_focus([TagEntry(1 << 16, 3, 0)]),
    lambda c: c.get_movie_file_info(request=-1),
    lambda c: c.get_movie_file_info(capacity=-1),
], ids=["snap too big", "snap negative", "byte field", "16-bit field", "group 2 field bytes",
        "clock", "focus value too short", "focus tag", "request", "capacity"])
def test_values_that_do_not_fit_are_refused_before_anything_is_sent(camera, sim, call):
    with pytest.raises(ValueError) as error:
        call(camera)
    assert not isinstance(error.value, camsdk.CamsdkError)  # the package's own check
    assert sim.exchanges == 0


def test_buffer_sizes_are_the_documented_minimums_and_can_be_changed(sim):
    camera = camsdk.Camera(sim)
    assert (camera.short_command_size, camera.short_response_size, camera.long_command_size,
            camera.long_response_size) == (293, 287, 38, 65536)
    camera.long_response_size = 400  # the simulated camera's listing is 381 bytes
    assert camera.get_movie_file_info().count == 5
    camera.long_response_size = 200  # the camera's escape refuses to cut its answer
    with pytest.raises(camsdk.ResponseBufferTooSmall) as error:
        camera.get_movie_file_info()
    assert error.value.hresult == 0x8007007A  # ERROR_INSUFFICIENT_BUFFER
    assert isinstance(error.value, camsdk.EscapeFailed) and error.value.response_size == 200
    assert str(error.value) == ("nxl_GetMovieFileInfo: E_CAM_INSUFFICIENT_BUFFER (0x8007007A): "
                                "the answer did not fit the response buffer of 200 bytes")
    # 20 entries with inline values: a command of 38 + 13 + 12 * 20 = 291 bytes.
    many = [TagEntry(i, 4, 1, bytes(4)) for i in range(20)]
    camera.short_command_size = 291
    camera.set_cam_data_group_focus(many)
    camera.short_command_size = 290
    with pytest.raises(camsdk.BuffersTooSmall):
        camera.set_cam_data_group_focus(many)
    assert len(sim.focus_entries()) == 20


def test_a_focus_write_sends_the_entries_as_given(camera, sim):
    camera.set_cam_data_group_focus(FOCUS)
    assert sim.focus_entries() == FOCUS
    camera.set_cam_data_group_focus([])
    assert sim.focus_entries() == [] and sim.focus_writes == 2


def test_the_documented_example_lists_the_files(tmp_path):
    import subprocess
    import sys
    from conftest import SOURCE_DIR
    run = subprocess.run([sys.executable, SOURCE_DIR / "bindings/python/examples/list_files.py"],
                         capture_output=True, text=True, cwd=tmp_path, check=True)
    assert run.stdout.splitlines() == [
        "JPG CAM_0001.JPG 8421376", "MOV CAM_0002.MOV 412090368", "RAW CAM_0003.RAW 25165824",
        "JPG  7340032", "MOV CAM_0005.MOV 96468992"]


def test_a_wrong_library_directory_is_named(sim, monkeypatch, tmp_path):
    monkeypatch.setenv("CAMSDK_LIBRARY_DIR", str(tmp_path))
    camera = camsdk.Camera(sim)
    with pytest.raises(OSError, match=r"CAMSDK_LIBRARY_DIR is '.*': is it the directory"):
        camera.snap_command(1)


def _file(tag: bytes, name: bytes, value32: int = 1, value64: int = 2) -> bytes:
    return FILE_RECORD.pack(tag, value32, value64, name)  # (texts padded with zeros)


def _movie(tag: bytes, name: bytes, second: bytes) -> bytes:
    return MOVIE_RECORD.pack(tag, 3, 4, name, second)


def _read_by_fields(files: bytes, movies: bytes) -> list[tuple]:
    """The records as ctypes reads them field by field (c_char arrays end at their NUL)."""
    n = len(files) // 144
    c_files = (_native.FileInfoRecord * n).from_buffer_copy(files)
    c_movies = (_native.MovieInfoRecord * n).from_buffer_copy(movies) if movies else None
    out = []
    for i, f in enumerate(c_files):
        m = c_movies[i] if c_movies is not None and f.typeTag.startswith(b"MOV") else None
        out.append((f.typeTag.decode("utf-8", "replace"), f.value32, f.value64,
                    f.name.decode("utf-8", "replace"), f.name,
                    m and (m.typeTag.decode(), m.value32, m.value64,
                           m.name.decode("utf-8", "replace"), m.secondText.decode(), m.name)))
    return out


# Records as the library may fill them: texts end at their first NUL, whatever follows; an
# invalid byte is U+FFFD and kept in name_bytes; a text of 128 bytes without a NUL is all
# of them; a movie's name that is not its file's; a tag "MO\0V" is no movie.
LISTED_FILES = [_file(b"JPG\0", b"CAM_0001.JPG"), _file(b"MOV\0", b"CAM_0002.MOV"),
                _file(b"JPG\0", b"caf\xe9.jpg\0junk"), _file(b"MO\0V", b"x"),
                _file(b"RAW\0", b"N" * 128, 0xFFFFFFFF, 2**64 - 1), _file(b"MOV\0", b"")]
LISTED_MOVIES = [bytes(272), _movie(b"MOV\0", b"CAM_0002.MOV", b"3840x2160"), bytes(272),
                 bytes(272), bytes(272), _movie(b"MOV\0", b"other\xff", b"1920x1080\0junk")]


def test_listing_records_decode_as_their_fields_read():
    files, movies = b"".join(LISTED_FILES), b"".join(LISTED_MOVIES)
    for held in (movies, b""):
        listed = decode_listing(files, held)
        assert [(f.type_tag, f.value32, f.value64, f.name, f.name_bytes,
                 m and (m.type_tag, m.value32, m.value64, m.name, m.second_text, m.name_bytes))
                for f, m in zip(listed.files, listed.movies)] == _read_by_fields(files, held)
        assert listed.files[2].name.decode() == "caf\ufffd.jpg"  # code written for bytes


def test_a_listing_gives_the_records_that_did_not_change_again():
    files, movies = b"".join(LISTED_FILES), b"".join(LISTED_MOVIES)
    before = decode_listing(files, movies)
    changed_files = LISTED_FILES[:]
    changed_files[2] = _file(b"JPG\0", b"CAM_0003.JPG")
    changed_movies = LISTED_MOVIES[:]
    changed_movies[5] = _movie(b"MOV\0", b"", b"1280x720")
    after = decode_listing(b"".join(changed_files), b"".join(changed_movies),
                                          before)
    fresh = decode_listing(b"".join(changed_files), b"".join(changed_movies))
    assert after.files == fresh.files and after.movies == fresh.movies
    assert [a is b for a, b in zip(after.files, before.files)] == [True, True, False, True, True,
                                                                   True]
    assert after.movies[1] is before.movies[1] and after.movies[5] is not before.movies[5]
    # More records than before, and fewer: the rest are decoded.
    longer = decode_listing(files + LISTED_FILES[0], movies + bytes(272), before)
    assert longer.files[:6] == before.files and longer.files[6] == before.files[0]
    assert decode_listing(files[:144], movies[:272], before).files == \
        before.files[:1]
