// The responder's PTP/IP packets: their types, and its own reader and writer of them over
// a Link (it shares nothing with the host's side in ptpip/).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "sim/ptpip/ptpip_link.h"

namespace camsim::ptpip {

enum : uint32_t {
  kInitCommandRequest = 1, kInitCommandAck, kInitEventRequest, kInitEventAck, kInitFail,
  kOperationRequest, kOperationResponse, kEvent, kStartData, kData, kCancel, kEndData,
  kProbeRequest, kProbeResponse,
};
// The reasons of an Init Fail.
enum : uint32_t { kFailRejected = 1, kFailBusy = 2 };

constexpr size_t kMaxPayload = 64 * 1024;  // the largest packet the camera reads whole
constexpr int kPacketMs = 5000;            // the rest of a packet once it has begun

struct Packet {
  uint32_t type = 0;
  std::vector<uint8_t> payload;
};

// The next packet: its first byte within `idleMs`, the rest within kPacketMs. False when
// the link closes, fails or stops, the time runs out, or the length is below 8 or beyond
// kMaxPayload.
bool ReadPacket(Link& link, const std::atomic<bool>& stop, int idleMs, Packet& packet);

// A packet: its length, its type, then `payload`.
std::vector<uint8_t> MakePacket(uint32_t type, const std::vector<uint8_t>& payload = {});
bool SendPacket(Link& link, uint32_t type, const std::vector<uint8_t>& payload = {});
// Init Fail with `reason`.
bool SendInitFail(Link& link, uint32_t reason);

// `text` as UTF-16LE with its NUL.
void PutText(std::vector<uint8_t>& out, const char* text);

}  // namespace camsim::ptpip
