// Results as the demo prints them: by the header's names, and what each means.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "camptp.h"
#include "camsdk.h"
#include "camtransport.h"

namespace camsdk_host {

// "S_OK", "E_INVALIDARG", "E_CAM_INSUFFICIENT_BUFFER", "0xA0002019 (camera: Device Busy)",
// "0x8007003A (CAM_TRANSPORT_E_PROTOCOL)", "0x80070070 (CAMPTP_E_DISK_FULL)", "0x8007001F":
// the headers' names (CamPtpResultName, which hands the transports' results to
// CamTransportResultName and the rest to CamResultName), with the value where the name is
// not one of the ten libraries' codes.
inline std::string ResultName(HRESULT hr) {
  // A code on this list prints as its bare name, with no number. A code missing from it still
  // prints, but through the branches below, which put the hex value first.
  const bool named = hr == S_OK || hr == S_FALSE || hr == E_INVALIDARG || hr == E_NOINTERFACE ||
                     hr == E_FAIL || hr == E_OUTOFMEMORY || hr == E_CAM_CHECKSUM ||
                     hr == E_CAM_MALFORMED || hr == E_CAM_INSUFFICIENT_BUFFER;
  if (named) return CamResultName(hr);
  // The longest fixed part, "0x", eight digits, " (camera: " and ")", takes 21 characters, so a
  // name of up to 106 fits with the NUL. snprintf cuts a longer one short and still terminates it.
  char text[128];
  // Looked up once, ahead of the branches, because the first prints the name and the second must
  // compare it before printing.
  const char* name = CamPtpResultName(hr);
  // Device results are tested first, so they keep the "camera:" label whatever their name says.
  // The two strcmp calls recognise the catch-all names by their exact wording: if that wording
  // changes in the lookup, it must change here too, or 0x8007001F would gain a name in brackets
  // instead of printing as the number alone.
  if (CAM_IS_DEVICE_RESULT(hr))
    std::snprintf(text, sizeof text, "0x%08X (camera: %s)", static_cast<unsigned>(hr), name);
  else if (std::strcmp(name, "Escape failure") != 0 &&
           std::strcmp(name, "Escape success other than S_OK") != 0)
    std::snprintf(text, sizeof text, "0x%08X (%s)", static_cast<unsigned>(hr), name);
  else
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  // The return builds a std::string from the local array, so the caller holds its own copy once
  // `text` is gone.
  return text;
}

// What a result means for the caller, in one line ("" for S_OK).
inline const char* ResultMeaning(HRESULT hr) {
  // The rows point at string literals, so the returned pointer stays valid for the whole run and
  // is not the caller's to free.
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
      {E_CAM_INSUFFICIENT_BUFFER, "the answer did not fit the response buffer; nothing was "
                                  "decoded: give the session a larger one"},
      {CAM_TRANSPORT_E_PROTOCOL, "the camera broke the transport's protocol; the connection is "
                                 "broken until the transport reconnects"},
      {CAM_TRANSPORT_E_CLOSED, "the camera closed the connection or went away; it is broken "
                               "until the transport reconnects"},
      {CAM_TRANSPORT_E_TIMEOUT, "the camera did not answer within the operation's timeout; the "
                                "connection is broken until the transport reconnects"},
      {CAMPTP_E_STOPPED, "the download was stopped by its receiver; no file was left"},
      {CAMPTP_E_TOO_LARGE, "the camera has no partial transfers and the object does not fit the "
                           "long response buffer: give the session a larger one"},
      {CAMPTP_E_DEADLINE, "the download's deadline passed before its last byte; no file was "
                          "left, the connection is in sync"},
      {CAMPTP_E_FILE_EXISTS, "a file of that name is already in the directory; it was left as "
                             "it was (ask to overwrite, or move it)"},
      {CAMPTP_E_PATH_NOT_FOUND, "the directory does not exist: create it first"},
      {CAMPTP_E_NOT_A_DIRECTORY, "the directory's path names a file, not a directory"},
      {CAMPTP_E_ACCESS_DENIED, "no permission to create files in the directory"},
      {CAMPTP_E_WRITE_PROTECTED, "the directory is on a read-only medium (a card's lock switch, "
                                 "a read-only mount)"},
      {CAMPTP_E_DISK_FULL, "the disk is full; nothing was left of this download: free space "
                           "and download again"},
      {CAMPTP_E_FILE_SYSTEM_LIMIT, "the file is larger than the file system or a size limit "
                                   "allows (FAT32 holds at most 4 GiB a file)"},
      {CAMPTP_E_WRITE, "the file could not be written (an I/O error, or a name the file system "
                       "refuses); nothing was left of this download"},
  };
  // Exact codes go before the general tests below: 0x80070070 is also a failure, and would get
  // only the general sentence if FAILED were asked first. The first matching row wins, so a second
  // row for the same code would never be reached.
  for (const auto& m : kMeanings)
    if (m.code == hr) return m.meaning;
  // This must stay ahead of FAILED: a device result such as 0xA0002019 has its top bit set, so it
  // counts as a failure too.
  if (CAM_IS_DEVICE_RESULT(hr))
    return "the camera refused the command; nothing was decoded, your records are as they were";
  // What arrives here has no row and is not the camera's, for example 0x8007001F.
  if (FAILED(hr)) return "Escape itself failed; its result is passed on as it is, nothing was decoded";
  // Only codes with the top bit clear are left, and S_OK has already matched its row. S_FALSE (1)
  // has no row, so it ends here.
  return "Escape returned a success code other than S_OK; it is passed on, nothing was decoded";
}

}  // namespace camsdk_host
