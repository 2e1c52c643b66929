"""The caller records as dataclasses, and their conversion to and from the C records.

Numbers are range-checked when they go to C (a ValueError names the field), so a value
that does not fit its field is refused instead of being cut short; a value of the wrong
type (a str for a number, an int for bytes) is a TypeError.
"""
from __future__ import annotations

import ctypes
import enum
import struct
from dataclasses import dataclass, field, fields
from typing import Any, ClassVar, NamedTuple, TypeVar

from . import _arguments, _native

#: Element sizes of the tagged-entry types 0 to 12 (TIFF field types).
ELEMENT_SIZES = (0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8)



class TagType(enum.IntEnum):
    """The tagged entries' types (TIFF field types); TAG_<NAME> are the same values."""

    BYTE = 1
    ASCII = 2
    SHORT = 3
    LONG = 4
    RATIONAL = 5
    SBYTE = 6
    UNDEFINED = 7
    SSHORT = 8
    SLONG = 9
    SRATIONAL = 10
    FLOAT = 11
    DOUBLE = 12


TAG_BYTE, TAG_ASCII, TAG_SHORT, TAG_LONG, TAG_RATIONAL, TAG_SBYTE, TAG_UNDEFINED = list(TagType)[:7]
TAG_SSHORT, TAG_SLONG, TAG_SRATIONAL, TAG_FLOAT, TAG_DOUBLE = list(TagType)[7:]

# One element of each numeric type (a rational is its numerator and denominator).
_NUMBER_FORMATS = {TAG_BYTE: "B", TAG_SHORT: "H", TAG_LONG: "I", TAG_RATIONAL: "II",
                   TAG_SBYTE: "b", TAG_SSHORT: "h", TAG_SLONG: "i", TAG_SRATIONAL: "ii",
                   TAG_FLOAT: "f", TAG_DOUBLE: "d"}


_R = TypeVar("_R", bound="_CRecord")


class _CRecord:
    """A dataclass with the members of the C record ``_c_type``, converted member by member."""

    _c_type: ClassVar[type[ctypes.Structure]]

    def to_c(self) -> ctypes.Structure:
        """The C record, every number range-checked (ValueError names the member)."""
        return _to_c(self, self._c_type)

    @classmethod
    def from_c(cls: type[_R], c_record: ctypes.Structure) -> _R:
        """The dataclass of a C record; byte arrays come out as bytes."""
        return _from_c(cls, c_record)


def _to_c(record: object, cls: type[ctypes.Structure]) -> ctypes.Structure:
    out = cls()
    for f in fields(record):
        value = getattr(record, f.name)
        c_type: Any = {field[0]: field[1] for field in cls._fields_}[f.name]
        name = f"{type(record).__name__}.{f.name}"
        length: int | None = getattr(c_type, "_length_", None)
        if length is not None:  # a byte array
            data = _arguments.byte_string(name, value)
            if len(data) != length:
                raise ValueError(f"{type(record).__name__}.{f.name}: {length} bytes "
                                 f"expected, {len(data)} given")
            ctypes.memmove(getattr(out, f.name), data, len(data))
        else:
            setattr(out, f.name, _arguments.unsigned(name, value, ctypes.sizeof(c_type) * 8))
    return out


def _from_c(cls: type[_R], c_record: ctypes.Structure) -> _R:
    values: dict[str, Any] = {}
    for f in fields(cls):
        value = getattr(c_record, f.name)
        values[f.name] = bytes(value) if isinstance(value, ctypes.Array) else value
    return cls(**values)


@dataclass
class Group1(_CRecord):
    """Settings group 1 (CamDataGrp1): mask bit i marks field i present."""

    _c_type = _native.CamDataGrp1

    mask: int = 0
    field0: int = 0
    field1: int = 0
    field2: int = 0
    field3: int = 0
    field4: int = 0
    field5: int = 0
    field6: int = 0
    field7: int = 0
    field8: int = 0
    field9: int = 0  #: 16 bits
    field10: int = 0
    field11: int = 0  #: 16 bits
    field12: int = 0
    field13: int = 0
    field14: int = 0
    field15: int = 0


@dataclass
class Group2(_CRecord):
    """Settings group 2 (CamDataGrp2): ``field[i]`` is the field of mask bit i."""

    _c_type = _native.CamDataGrp2

    mask: int = 0
    field: bytes = bytes(16)


@dataclass
class Group4(_CRecord):
    """Settings group 4 (CamDataGrp4). Mask bits 14 and 15 have no field."""

    _c_type = _native.CamDataGrp4

    mask: int = 0
    field0: int = 0
    field1: int = 0
    field2: int = 0
    field3: int = 0
    field4: int = 0
    field5: int = 0
    field6: int = 0
    field7: int = 0
    field8: int = 0
    field9: int = 0
    field10: int = 0
    field11: bytes = bytes(6)
    field12: int = 0
    field13: int = 0


@dataclass
class ClockAdjustment(_CRecord):
    """The clock adjustment (CamClockAdj), sent unchanged."""

    _c_type = _native.CamClockAdj

    adjust32: int = 0
    adjust16: int = 0


@dataclass
class TagEntry:
    """One tagged entry: ``count`` elements of ``type`` in ``value`` (little-endian bytes,
    count * element size of them; None when there are none)."""

    tag: int
    type: int
    count: int
    value: bytes | None = None

    def numbers(self) -> tuple[Any, ...]:
        """The value's ``count`` elements as Python numbers (a rational as a (numerator,
        denominator) pair); ASCII and UNDEFINED values as bytes. ValueError when the value
        is not exactly ``count`` elements of its type."""
        data = self.value or b""
        if self.type in (TAG_ASCII, TAG_UNDEFINED):
            return (data,)
        fmt = _NUMBER_FORMATS.get(TagType(self.type)) if 0 < self.type <= 12 else None
        if fmt is None:
            return ()
        size = struct.calcsize("<" + fmt)
        if len(data) != self.count * size:
            raise ValueError(f"tag 0x{self.tag:04X}: {len(data)} value bytes are not "
                             f"{self.count} elements of {size} bytes")
        elements = struct.iter_unpack("<" + fmt, data)
        if len(fmt) == 2:  # a rational: the pair
            return tuple(elements)
        return tuple(element[0] for element in elements)


def entry_value(entry: _native.TagEntry) -> bytes | None:
    """A copy of a C entry's value block: count * element size bytes, None for a null
    value (a type above 12 has no element size and gives no bytes)."""
    if not entry.value:
        return None
    size = ELEMENT_SIZES[entry.type] if entry.type < len(ELEMENT_SIZES) else 0
    return ctypes.string_at(entry.value, entry.count * size)


class _Text(str):
    """A camera text as str. ``decode()`` returns it unchanged, so that code written for
    the earlier bytes fields (``f.name.decode()``) still runs."""

    __slots__ = ()

    def decode(self, encoding: str = "utf-8", errors: str = "strict") -> str:
        return str(self)


#: A FileInfoRecord and a MovieInfoRecord as struct formats (natural alignment, the
#: sizes the layout check holds them to).
FILE_RECORD = struct.Struct("<4sIQ128s")
MOVIE_RECORD = struct.Struct("<4sIQ128s128s")

_new = object.__new__
_set = object.__setattr__  # FileInfo and MovieInfo are frozen: their __dict__ is set whole
#: The type tags seen ("JPG", "MOV": a camera has few), each decoded once.
_TAGS: dict[bytes, _Text] = {}


def _tag(field: bytes) -> _Text:
    tag = _TAGS.get(field)
    if tag is None:
        tag = _Text(field.partition(b"\0")[0], "utf-8", "replace")
        if len(_TAGS) < 256:
            _TAGS[field] = tag
    return tag


class Listed(NamedTuple):
    """A listing as decoded: its record bytes, each file record unpacked, and the objects."""

    files_bytes: bytes
    movies_bytes: bytes
    records: list[tuple[Any, ...]]
    files: list["FileInfo"]
    movies: list["MovieInfo | None"]


def decode_listing(files: bytes, movies: bytes, before: Listed | None = None) -> Listed:
    """A listing's records from their bytes: the file records (FILE_RECORD each) in
    ``files``, and in ``movies`` the movie records of the same files (empty when none were
    asked for), decoded for the files whose type tag starts with "MOV". Texts end at their
    first NUL. A record equal to the one at the same place in ``before`` (the latest
    listing: a camera that took a picture lists the earlier ones as before) gives its
    objects again, which are immutable. Each record is read in one unpack and each text
    decoded once (a movie's name, a copy of its file's, is its file's text again); the
    objects are made without their __init__ (a frozen dataclass sets each field through
    object.__setattr__: most of the time of a listing of new files)."""
    tags = _TAGS
    records: list[tuple[Any, ...]] = list(FILE_RECORD.iter_unpack(files))
    old = before.records if before is not None else []
    known = len(old)
    listed: list[FileInfo] = [None] * len(records)  # type: ignore[list-item]  # filled below
    movie_list: list[MovieInfo | None] = [None] * len(records)
    size = MOVIE_RECORD.size
    for i, record in enumerate(records):
        if i < known and record == old[i]:
            assert before is not None
            f = listed[i] = before.files[i]
            if not movies or before.movies[i] is None:
                pass
            elif movies[i * size:(i + 1) * size] == before.movies_bytes[i * size:(i + 1) * size]:
                movie_list[i] = before.movies[i]
                continue
        else:
            tag_field, value32, value64, name_field = record
            raw = name_field.partition(b"\0")[0]
            f = listed[i] = _new(FileInfo)
            _set(f, "__dict__", {"type_tag": tags.get(tag_field) or _tag(tag_field),
                                 "value32": value32, "value64": value64,
                                 "name": _Text(raw, "utf-8", "replace"), "name_bytes": raw})
        if movies and record[0].startswith(b"MOV"):
            movie_list[i] = _movie(MOVIE_RECORD.unpack_from(movies, i * size), f)
    return Listed(files, movies, records, listed, movie_list)


def _movie(record: tuple[Any, ...], file: "FileInfo") -> "MovieInfo":
    tag_field, value32, value64, name_field, second = record
    raw = name_field.partition(b"\0")[0]
    movie = _new(MovieInfo)
    _set(movie, "__dict__", {
        "type_tag": _TAGS.get(tag_field) or _tag(tag_field), "value32": value32,
        "value64": value64,
        "name": file.name if raw == file.name_bytes else _Text(raw, "utf-8", "replace"),
        "second_text": str(second.partition(b"\0")[0], "utf-8", "replace"), "name_bytes": raw})
    return movie


@dataclass(frozen=True)
class FileInfo:
    """One file of the camera's file listing. Texts are str, up to their NUL (UTF-8, an
    invalid byte as U+FFFD); ``name_bytes`` holds the name's bytes as the camera sent
    them."""

    type_tag: str
    value32: int
    value64: int
    name: str
    name_bytes: bytes = field(default=b"", repr=False, compare=False)

    @classmethod
    def unpack(cls, tag: bytes, value32: int, value64: int, name: bytes) -> "FileInfo":
        return decode_listing(FILE_RECORD.pack(tag, value32, value64, name), b"").files[0]

    @classmethod
    def from_c(cls, c_record: _native.FileInfoRecord) -> "FileInfo":
        return decode_listing(bytes(c_record), b"").files[0]


@dataclass(frozen=True)
class MovieInfo:
    """Extra detail of a movie file ("MOV"). Texts as in :class:`FileInfo`."""

    type_tag: str
    value32: int
    value64: int
    name: str
    second_text: str
    name_bytes: bytes = field(default=b"", repr=False, compare=False)

    @classmethod
    def unpack(cls, tag: bytes, value32: int, value64: int, name: bytes,
               second: bytes) -> "MovieInfo":
        # (Decoded as the movie record of a file of type "MOV".)
        movie = decode_listing(_A_MOVIE_FILE, MOVIE_RECORD.pack(tag, value32, value64, name,
                                                                second)).movies[0]
        assert movie is not None
        return movie

    @classmethod
    def from_c(cls, c_record: _native.MovieInfoRecord) -> "MovieInfo":
        return cls.unpack(*MOVIE_RECORD.unpack(bytes(c_record)))


_A_MOVIE_FILE = FILE_RECORD.pack(b"MOV\0", 0, 0, b"")


@dataclass
class FileListing:
    """The answer to a file listing.

    ``count`` is the number of files the camera said it has (it may exceed the capacity
    asked for, or be 0 or negative); ``files`` holds the first min(count, capacity) of
    them; ``movies[i]`` is the movie record of ``files[i]`` when it is a movie and movie
    records were asked for, else None; ``raw`` is a copy of the raw answer (the escape's
    byte count less the 30 header bytes)."""

    count: int
    files: list[FileInfo] = field(default_factory=list)
    movies: list[MovieInfo | None] = field(default_factory=list)
    raw: bytes = field(default=b"", repr=False)
