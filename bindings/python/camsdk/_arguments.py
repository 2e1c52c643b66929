"""Argument checks shared by every class: the language's own errors, raised before
anything reaches C. A value of the wrong type is a TypeError; a number outside its C
field's range is a ValueError (never cut to fit)."""
from __future__ import annotations

import math
from typing import Any


def unsigned(name: str, value: Any, bits: int) -> int:
    """``value`` as a C unsigned field of ``bits`` bits."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name}: an int expected, {type(value).__name__} given")
    if not 0 <= value < 1 << bits:
        raise ValueError(f"{name}: {value!r} is not a {bits}-bit unsigned number")
    return value


def signed(name: str, value: Any, bits: int) -> int:
    """``value`` as a C signed field of ``bits`` bits."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name}: an int expected, {type(value).__name__} given")
    if not -(1 << (bits - 1)) <= value < 1 << (bits - 1):
        raise ValueError(f"{name}: {value!r} is not a {bits}-bit signed number")
    return value


def byte_string(name: str, value: Any) -> bytes:
    """``value`` as bytes: bytes, bytearray or memoryview only (``bytes(5)`` would make
    five zero bytes of an int)."""
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"{name}: bytes expected, {type(value).__name__} given")
    return bytes(value)


def text(name: str, value: Any) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name}: a str expected, {type(value).__name__} given")
    if "\0" in value:
        raise ValueError(f"{name}: a NUL inside the text")
    return value


def instance(name: str, value: Any, cls: type) -> Any:
    if not isinstance(value, cls):
        raise TypeError(f"{name}: a {cls.__name__} expected, {type(value).__name__} given")
    return value


def milliseconds(name: str, seconds: Any, ms_name: str, ms: Any, default_ms: int) -> int:
    """A timeout given in seconds (``name``, a float) or in milliseconds (``ms_name``, the
    earlier name), as the milliseconds C takes; ``default_ms`` when neither is given."""
    if seconds is not None and ms is not None:
        raise TypeError(f"give {name} or {ms_name}, not both")
    if ms is not None:
        return unsigned(ms_name, ms, 32)
    if seconds is None:
        return default_ms
    if not isinstance(seconds, (int, float)) or isinstance(seconds, bool):
        raise TypeError(f"{name}: seconds as a float expected, {type(seconds).__name__} given")
    if not 0 <= seconds < (1 << 32) / 1000:  # NaN fails this too
        raise ValueError(f"{name}: {seconds!r} s is not a timeout of 0 to 49 days")
    return min(math.ceil(seconds * 1000), (1 << 32) - 1)
