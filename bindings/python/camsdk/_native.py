"""The records of the C headers as ctypes structures, and the check of their layout:
camsdk.h's, and those of camptp.h, camtransport.h, camptpip.h and camusb.h that the
package reads or fills.

Every structure here must have the size and member offsets that the C compiler gives the
header's record of the same name. The build writes those numbers into
``camsdk_layout.json`` next to the libraries; :func:`check_layout` compares them with the
structures below and raises :class:`LayoutMismatch` on the first difference.
"""
from __future__ import annotations

import ctypes
import json
import os
from pathlib import Path
from typing import Any

c_u8, c_u16, c_u32, c_u64 = ctypes.c_uint8, ctypes.c_uint16, ctypes.c_uint32, ctypes.c_uint64
c_ptr = ctypes.c_void_p

HRESULT = ctypes.c_int32


class CamSession(ctypes.Structure):
    """The session record: the device and the two buffer pairs (natural alignment)."""

    _fields_ = [
        ("device", c_ptr),
        ("hostReserved", c_u8 * 8),
        ("shortCommand", c_ptr),
        ("shortResponse", c_ptr),
        ("longCommand", c_ptr),
        ("longResponse", c_ptr),
        ("shortCommandSize", c_u32),
        ("shortResponseSize", c_u32),
        ("lastCommandLength", c_u32),
        ("lastResponseLength", c_u32),
        ("longPairInUse", c_u32),
        ("exchangeStarted", c_u32),
        ("longCommandSize", c_u32),
        ("longResponseSize", c_u32),
    ]


class CamDataGrp1(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("mask", c_u16)] + [(f"field{i}", c_u8) for i in range(9)] + [
        ("field9", c_u16),
        ("field10", c_u8),
        ("field11", c_u16),
    ] + [(f"field{i}", c_u8) for i in range(12, 16)]


class CamDataGrp2(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("mask", c_u16), ("field", c_u8 * 16)]


class CamDataGrp4(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("mask", c_u16)] + [(f"field{i}", c_u8) for i in range(11)] + [
        ("field11", c_u8 * 6),
        ("field12", c_u8),
        ("field13", c_u8),
    ]


class TagEntry(ctypes.Structure):
    """One tagged entry (natural alignment)."""

    _fields_ = [("tag", c_u16), ("type", c_u16), ("count", c_u32), ("value", c_ptr)]


class TagEntryList(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("count", c_u32), ("entries", ctypes.POINTER(TagEntry))]


class CamClockAdj(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("adjust32", c_u32), ("adjust16", c_u16)]


class FileInfoRecord(ctypes.Structure):
    _fields_ = [
        ("typeTag", ctypes.c_char * 4),
        ("value32", c_u32),
        ("value64", c_u64),
        ("name", ctypes.c_char * 128),
    ]


class MovieInfoRecord(ctypes.Structure):
    _fields_ = [
        ("typeTag", ctypes.c_char * 4),
        ("value32", c_u32),
        ("value64", c_u64),
        ("name", ctypes.c_char * 128),
        ("secondText", ctypes.c_char * 128),
    ]


# ---- camptp.h ---------------------------------------------------------------------------

CAMPTP_TEXT_SIZE = 768  # every text field of camptp's fixed records (the check holds it)

_P = ctypes.POINTER
c_text = ctypes.c_char_p  # a text inside a block the library handed out

#: camptp's download callbacks (CamPtpSink, CamPtpProgress).
CamPtpSink = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, c_u32)
CamPtpProgress = ctypes.CFUNCTYPE(None, ctypes.c_void_p, c_u64, c_u64)


class CamPtpDeviceInfo(ctypes.Structure):
    """The DeviceInfo block (natural alignment); its arrays and texts point into it."""

    _fields_ = [("standardVersion", c_u16), ("vendorExtensionVersion", c_u16),
                ("vendorExtensionId", c_u32), ("vendorExtensionDesc", c_text),
                ("functionalMode", c_u16), ("reserved", c_u16),
                ("operationCount", c_u32), ("operations", _P(c_u16)),
                ("eventCount", c_u32), ("propertyCount", c_u32),
                ("events", _P(c_u16)), ("properties", _P(c_u16)),
                ("captureFormatCount", c_u32), ("imageFormatCount", c_u32),
                ("captureFormats", _P(c_u16)), ("imageFormats", _P(c_u16)),
                ("manufacturer", c_text), ("model", c_text),
                ("deviceVersion", c_text), ("serialNumber", c_text)]


class CamPtpObjectInfo(ctypes.Structure):
    """An ObjectInfo dataset, its texts in fixed fields."""

    _fields_ = [("storageId", c_u32), ("objectFormat", c_u16), ("protectionStatus", c_u16),
                ("compressedSize", c_u32), ("thumbFormat", c_u16), ("associationType", c_u16),
                ("thumbCompressedSize", c_u32), ("thumbPixWidth", c_u32),
                ("thumbPixHeight", c_u32), ("imagePixWidth", c_u32), ("imagePixHeight", c_u32),
                ("imageBitDepth", c_u32), ("parentObject", c_u32), ("associationDesc", c_u32),
                ("sequenceNumber", c_u32)] + [
                    (text, ctypes.c_char * CAMPTP_TEXT_SIZE)
                    for text in ("filename", "captureDate", "modificationDate", "keywords")]


class CamPtpDownloadOptions(ctypes.Structure):
    """A download's options; ``size`` is this record's size."""

    _fields_ = [("size", c_u32), ("flags", c_u32), ("chunkSize", c_u32), ("deadlineMs", c_u32),
                ("progress", CamPtpProgress), ("context", c_ptr), ("stop", _P(ctypes.c_int32))]


class CamPtpTetherCounts(ctypes.Structure):
    """What a tether tracker has seen."""

    _fields_ = [(name, c_u32) for name in ("announced", "duplicates", "dropped", "queued",
                                           "expected", "completed", "timedOut",
                                           "otherEvents")]


# ---- camtransport.h, camptpip.h, camusb.h -------------------------------------------------

class CamEvent(ctypes.Structure):
    """An event the camera sent."""

    _fields_ = [("code", c_u16), ("reserved", c_u16), ("transactionId", c_u32),
                ("numParams", c_u32), ("params", c_u32 * 3)]


CAMPTPIP_MAX_NAME_BYTES = 1024


class CamPtpIpIdentity(ctypes.Structure):
    """Who is at either end of a PTP/IP connection."""

    _fields_ = [("guid", c_u8 * 16), ("name", ctypes.c_char * CAMPTPIP_MAX_NAME_BYTES),
                ("protocolVersion", c_u32)]


# CAMPTPIP_MAX_INSTANCE_BYTES, _HOST_NAME_BYTES, _ADDRESSES, _TXT_ENTRIES, _TXT_ENTRY_BYTES
CAMPTPIP_MAX_INSTANCE_BYTES, CAMPTPIP_MAX_HOST_NAME_BYTES, CAMPTPIP_MAX_ADDRESSES = 64, 1024, 4
CAMPTPIP_MAX_TXT_ENTRIES, CAMPTPIP_MAX_TXT_ENTRY_BYTES = 16, 256


class CamPtpIpTxtEntry(ctypes.Structure):
    """One TXT string of a network camera: ``size`` bytes (any bytes), then a NUL."""

    _fields_ = [("size", c_u32), ("text", c_u8 * CAMPTPIP_MAX_TXT_ENTRY_BYTES)]


class CamPtpIpCamera(ctypes.Structure):
    """A camera on the network as it announced itself (camptpip_discover)."""

    _fields_ = [("instance", ctypes.c_char * CAMPTPIP_MAX_INSTANCE_BYTES),
                ("hostName", ctypes.c_char * CAMPTPIP_MAX_HOST_NAME_BYTES), ("port", c_u16),
                ("ipv4Count", c_u32), ("ipv4", (c_u8 * 4) * CAMPTPIP_MAX_ADDRESSES),
                ("ipv6Count", c_u32), ("ipv6", (c_u8 * 16) * CAMPTPIP_MAX_ADDRESSES),
                ("txtCount", c_u32), ("txt", CamPtpIpTxtEntry * CAMPTPIP_MAX_TXT_ENTRIES)]


CAMUSB_MAX_STRING = 128
CAMUSB_MAX_PORTS = 7


class CamUsbDevice(ctypes.Structure):
    """A camera on USB as listed."""

    _fields_ = [("bus", c_u8), ("address", c_u8), ("portCount", c_u8),
                ("ports", c_u8 * CAMUSB_MAX_PORTS), ("vendorId", c_u16), ("productId", c_u16),
                ("manufacturer", ctypes.c_char * CAMUSB_MAX_STRING),
                ("product", ctypes.c_char * CAMUSB_MAX_STRING),
                ("serial", ctypes.c_char * CAMUSB_MAX_STRING)]


#: Every record the check compares, by its C name.
RECORDS: dict[str, type[ctypes.Structure]] = {
    cls.__name__: cls
    for cls in (CamSession, CamDataGrp1, CamDataGrp2, CamDataGrp4, TagEntryList, CamClockAdj,
                TagEntry, FileInfoRecord, MovieInfoRecord, CamPtpDeviceInfo, CamPtpObjectInfo,
                CamPtpDownloadOptions, CamPtpTetherCounts, CamEvent, CamPtpIpIdentity,
                CamPtpIpTxtEntry, CamPtpIpCamera, CamUsbDevice)
}

LAYOUT_FILE = "camsdk_layout.json"


class LayoutMismatchError(ImportError):
    """A structure of this package is laid out differently from the C header's record."""


LayoutMismatch = LayoutMismatchError  # the earlier name


def layout_differences(layout: dict[str, Any]) -> list[str]:
    """Every difference between the structures above and ``layout`` (the build's facts)."""
    differences = []
    for name, cls in RECORDS.items():
        facts = layout.get(name)
        if facts is None:
            differences.append(f"{name}: not in the layout file")
            continue
        if ctypes.sizeof(cls) != facts["size"]:
            differences.append(f"{name}: {ctypes.sizeof(cls)} bytes here, {facts['size']} in C")
        ours = {field[0]: getattr(cls, field[0]).offset for field in cls._fields_}
        if set(ours) != set(facts["offsets"]):
            differences.append(f"{name}: members {sorted(ours)} here, "
                               f"{sorted(facts['offsets'])} in C")
        for member, offset in facts["offsets"].items():
            if member in ours and ours[member] != offset:
                differences.append(f"{name}.{member}: offset {ours[member]} here, {offset} in C")
    for name in layout:
        if name not in RECORDS:
            differences.append(f"{name}: in C but not declared here")
    return differences


_checked: set[Path] = set()


def check_layout(path: os.PathLike[str] | str) -> None:
    """Compares the structures with the layout file at ``path``; raises LayoutMismatch."""
    path = Path(path).resolve()
    if path in _checked:
        return
    with open(path, encoding="utf-8") as f:
        differences = layout_differences(json.load(f))
    if differences:
        raise LayoutMismatchError(f"camsdk: the records differ from the C header's ({path}): "
                             + "; ".join(differences))
    _checked.add(path)


def layout_file_for(directory: os.PathLike[str] | str | None) -> Path | None:
    """The layout file that belongs with the libraries of ``directory``, if there is one:
    $CAMSDK_LAYOUT, else camsdk_layout.json in the directory."""
    explicit = os.environ.get("CAMSDK_LAYOUT")
    if explicit:
        return Path(explicit)
    if directory is not None and (Path(directory) / LAYOUT_FILE).is_file():
        return Path(directory) / LAYOUT_FILE
    return None
