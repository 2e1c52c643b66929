// The PTP facts the host side knows, each declared once: the codes it sends and looks
// for itself, its limits, the session's IDs, and the two shapes PTP datasets are made
// of (the string and the array). The codes a host names (the standard operations, the
// events camptp reports) are the public headers' (camptp.h); the escape's layout is
// camsdk.h's, read and written through escape.h.
#pragma once

#include <cstdint>

#include "camtransport.h"
#include "wire/cursor.h"

namespace wire {

// The parameters an operation or its response carries, and an event.
inline constexpr uint32_t kMaxParams = 5;
inline constexpr uint32_t kMaxEventParams = 3;

// Operations the transports run themselves.
inline constexpr uint16_t kOpenSession = 0x1002;
inline constexpr uint16_t kCloseSession = 0x1003;

// Response codes the host side looks for.
inline constexpr uint16_t kResponseOk = CAM_RESPONSE_OK;  // 0x2001
inline constexpr uint16_t kGeneralError = 0x2002;
inline constexpr uint16_t kOperationNotSupported = 0x2005;
inline constexpr uint16_t kSessionAlreadyOpen = 0x201E;

// The event (and USB class request) that cancels a transaction.
inline constexpr uint16_t kCancelTransaction = 0x4001;

// The session the host opens, and its transaction IDs: OpenSession is transaction 0;
// the others run from 1 to 0xFFFFFFFE and start again at 1 (0xFFFFFFFF is reserved).
inline constexpr uint32_t kSessionId = 1;
inline constexpr uint32_t kOpenSessionTransaction = 0;
constexpr uint32_t NextTransaction(uint32_t id) { return id >= 0xFFFFFFFEu ? 1 : id + 1; }

// The longest data-in phase a transport accepts: what the escape's 32-bit byte count can
// report after the answer's header (camtransport.h).
inline constexpr uint64_t kMaxDataIn = CAM_TRANSPORT_MAX_DATA_BYTES;

// A PTP string of a dataset: where its UTF-16LE units start and how many come before
// the first NUL.
struct PtpText {
  uint64_t at = 0;
  uint32_t units = 0;
};

// A PTP array of a dataset: where its elements start and how many there are.
struct PtpArray {
  uint64_t at = 0;
  uint32_t count = 0;
};

// The string at the cursor: a count byte, then that many UTF-16LE units, the last a NUL
// (a count of 0 is the empty string). The cursor moves past it. A string that reaches
// past the bytes, or whose last unit is not a NUL, is outside (the policy's).
template <class P>
PtpText ReadPtpString(Reader<P>& r) {
  const uint8_t count = r.U8();
  if (count == 0) return {r.offset(), 0};
  const uint64_t at = r.Skip(2ull * count);
  if (!r.ok()) return {};
  if (r.U16(at + 2ull * (count - 1)) != 0) {
    r.Refuse();  // no NUL where it must be
    return {};
  }
  uint32_t units = 0;
  while (r.U16(at + 2ull * units) != 0) ++units;
  return {at, units};
}

// An array of `count` elements of elementSize bytes at the cursor, which moves past it;
// the size is computed in 64 bits, so no count wraps into a small size.
template <class P>
PtpArray ReadPtpArray(Reader<P>& r, uint32_t elementSize, uint32_t count) {
  const uint64_t at = r.Skip(uint64_t{elementSize} * count);
  if (!r.ok()) return {};
  return {at, count};
}
// An array as a dataset carries it: a 32-bit count, then the elements.
template <class P>
PtpArray ReadPtpArray(Reader<P>& r, uint32_t elementSize) {
  const uint32_t count = r.U32();
  return ReadPtpArray(r, elementSize, count);
}

}  // namespace wire
