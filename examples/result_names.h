// Names of results and of PTP response codes, for printing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "camsdk.h"

namespace camsdk_host {

// The response code names of PTP (ISO 15740).
inline const char* ResponseCodeName(uint16_t code) {
  static constexpr struct {
    uint16_t code;
    const char* name;
  } kNames[] = {
      {0x2001, "OK"},
      {0x2002, "General Error"},
      {0x2003, "Session Not Open"},
      {0x2004, "Invalid TransactionID"},
      {0x2005, "Operation Not Supported"},
      {0x2006, "Parameter Not Supported"},
      {0x2007, "Incomplete Transfer"},
      {0x2008, "Invalid StorageID"},
      {0x2009, "Invalid ObjectHandle"},
      {0x200A, "DeviceProp Not Supported"},
      {0x200B, "Invalid ObjectFormatCode"},
      {0x200C, "Store Full"},
      {0x200D, "Object WriteProtected"},
      {0x200E, "Store Read-Only"},
      {0x200F, "Access Denied"},
      {0x2010, "No Thumbnail Present"},
      {0x2011, "SelfTest Failed"},
      {0x2012, "Partial Deletion"},
      {0x2013, "Store Not Available"},
      {0x2014, "Specification By Format Unsupported"},
      {0x2015, "No Valid ObjectInfo"},
      {0x2016, "Invalid Code Format"},
      {0x2017, "Unknown Vendor Code"},
      {0x2018, "Capture Already Terminated"},
      {0x2019, "Device Busy"},
      {0x201A, "Invalid ParentObject"},
      {0x201B, "Invalid DeviceProp Format"},
      {0x201C, "Invalid DeviceProp Value"},
      {0x201D, "Invalid Parameter"},
      {0x201E, "Session Already Open"},
      {0x201F, "Transaction Cancelled"},
      {0x2020, "Specification of Destination Unsupported"},
  };
  for (const auto& n : kNames)
    if (n.code == code) return n.name;
  return (code & 0xF000) == 0xA000 ? "vendor response" : "unknown response";
}

// "S_OK", "E_INVALIDARG", "0xA0002019 (camera: Device Busy)", ...
inline std::string ResultName(HRESULT hr) {
  static constexpr struct {
    HRESULT code;
    const char* name;
  } kNames[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_FAIL, "E_FAIL"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_CAM_CHECKSUM, "E_CAM_CHECKSUM (checksum mismatch, or camera: 0xA081)"},
      {E_CAM_MALFORMED, "E_CAM_MALFORMED"},
  };
  for (const auto& n : kNames)
    if (n.code == hr) return n.name;
  char text[96];
  if (CAM_IS_DEVICE_RESULT(hr))
    std::snprintf(text, sizeof text, "0x%08X (camera: %s)", static_cast<unsigned>(hr),
                  ResponseCodeName(CAM_RESPONSE_CODE(hr)));
  else
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// What a result means for the caller, in one line ("" for S_OK).
inline const char* ResultMeaning(HRESULT hr) {
  static constexpr struct {
    HRESULT code;
    const char* meaning;
  } kMeanings[] = {
      {S_OK, ""},
      {E_INVALIDARG, "an argument was refused before anything was sent; nothing was written"},
      {E_NOINTERFACE, "the session has no device; nothing was written"},
      {E_FAIL, "a buffer of the pair the operation uses is missing or too small; nothing was sent"},
      {E_OUTOFMEMORY, "a task allocation failed, or the camera's list held no entries; nothing is held"},
      {E_CAM_CHECKSUM, "the answer's checksum byte does not match its bytes (a refusal with code "
                       "0xA081 looks the same); your records are as they were"},
      {E_CAM_MALFORMED, "the answer's lengths, counts, offsets or texts reach past the bytes "
                        "received; it was refused before any of your records was written"},
  };
  for (const auto& m : kMeanings)
    if (m.code == hr) return m.meaning;
  if (CAM_IS_DEVICE_RESULT(hr))
    return "the camera refused the command; nothing was decoded, your records are as they were";
  if (FAILED(hr)) return "Escape itself failed; its result is passed on as it is, nothing was decoded";
  return "Escape returned a success code other than S_OK; it is passed on, nothing was decoded";
}

}  // namespace camsdk_host
