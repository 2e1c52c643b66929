// PTP/IP packets as the host's side reads and writes them: the packet types and the
// bounds of each. Every byte goes through the host side's cursor (wire/cursor.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/framing.h"
#include "wire/cursor.h"

namespace camptpip {

using Reader = wire::Reader<>;
using Writer = wire::Writer<>;

enum PacketType : uint32_t {
  kInitCommandRequest = 1,
  kInitCommandAck = 2,
  kInitEventRequest = 3,
  kInitEventAck = 4,
  kInitFail = 5,
  kOperationRequest = 6,
  kOperationResponse = 7,
  kEvent = 8,
  kStartData = 9,
  kData = 10,
  kCancel = 11,
  kEndData = 12,
  kProbeRequest = 13,
  kProbeResponse = 14,
};

inline constexpr uint32_t kHeaderSize = 8;  // length, type
using wire::kMaxEventParams;
using wire::kMaxParams;  // of a request or response

// Payload sizes (after the 8-byte header) each packet type may have.
inline constexpr uint32_t kResponseFixed = 2 + 4;            // code, transaction ID
inline constexpr uint32_t kResponseMax = kResponseFixed + 4 * kMaxParams;
inline constexpr uint32_t kEventFixed = 2 + 4;
inline constexpr uint32_t kEventMax = kEventFixed + 4 * kMaxEventParams;
inline constexpr uint32_t kStartDataPayload = 4 + 8;         // transaction ID, total length
inline constexpr uint32_t kDataFixed = 4;                    // transaction ID, then the piece
inline constexpr uint32_t kInitFailPayload = 4;              // reason
// connection number, GUID, name (at least its NUL), version
inline constexpr uint32_t kInitAckMin = 4 + 16 + 2 + 4;
// The largest payload of a packet that is read whole into memory (all but data pieces).
inline constexpr uint32_t kMaxSmallPayload = 4 + 16 + 2 * 256 + 4;

// Starts a packet of `type` in `w`; the length is patched by Finish, which returns it.
inline void Begin(Writer& w, uint32_t type) { w.U32(0).U32(type); }
inline size_t Finish(Writer& w) {
  w.U32(0, static_cast<uint32_t>(w.offset()));
  return static_cast<size_t>(w.offset());
}

}  // namespace camptpip
