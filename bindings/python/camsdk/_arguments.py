"""Argument checks shared by every class: the language's own errors, raised before
anything reaches C. A value of the wrong type is a TypeError; a number outside its C
field's range is a ValueError (never cut to fit)."""
from __future__ import annotations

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
