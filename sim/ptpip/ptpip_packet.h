// The responder's PTP/IP packets: their types, and its own reader and writer of them over
// a Link (it shares nothing with the host's side in ptpip/).
#pragma once

#include <atomic>
#include <cstddef>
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

// Whether a packet's length field is one the camera reads: 8 (the header) or more, with
// at most kMaxPayload after the header.
bool LengthFits(uint32_t length);

// An Init Command Request's payload: a GUID, a friendly name (UTF-16, up to its NUL), a
// version, nothing more.
bool IsInitCommand(const std::vector<uint8_t>& payload);
// An Init Event Request's payload: the connection number (0 when it is not 4 bytes).
uint32_t InitEventNumber(const std::vector<uint8_t>& payload);

// The next packet: its first byte within `idleMs`, the rest within kPacketMs. False when
// the link closes, fails or stops, the time runs out, or the length does not fit.
bool ReadPacket(Link& link, const std::atomic<bool>& stop, int idleMs, Packet& packet);

// A packet: its length, its type, then `payload`.
std::vector<uint8_t> MakePacket(uint32_t type, const std::vector<uint8_t>& payload = {});
bool SendPacket(Link& link, uint32_t type, const std::vector<uint8_t>& payload = {});
// Init Fail with `reason`.
bool SendInitFail(Link& link, uint32_t reason);

// `text` as UTF-16LE with its NUL.
void PutText(std::vector<uint8_t>& out, const char* text);

}  // namespace camsim::ptpip
