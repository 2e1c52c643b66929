/*
 * Turns a Link's bytes into typed packets and back. Reading sizes the payload only once the
 * header's length has passed the check; sending builds the whole packet in memory, so header and
 * payload leave in one Write.
 */
#include "sim/ptpip/ptpip_packet.h"

#include "sim/le.h"

namespace camsim::ptpip {

bool LengthFits(uint32_t length) { return length >= 8 && length - 8 <= kMaxPayload; }

bool IsInitCommand(const std::vector<uint8_t>& payload) {
  // Past the GUID, then two bytes at a time to the NUL: a one-letter name has it at 18, so the
  // payload must be 18 + 2 + 4 = 24 bytes. Without a NUL the sum overshoots the size.
  size_t at = 16;
  while (at + 2 <= payload.size() && Le(&payload[at], 2) != 0) at += 2;
  return at + 2 + 4 == payload.size();
}

uint32_t InitEventNumber(const std::vector<uint8_t>& payload) {
  return payload.size() == 4 ? Le(payload.data(), 4) : 0;
}

bool ReadPacket(Link& link, const std::atomic<bool>& stop, int idleMs, Packet& packet) {
  uint8_t header[8];
  // Read starts its time limit anew whenever bytes arrive, so both limits measure silence.
  if (!link.Read(header, 1, stop, idleMs) || !link.Read(header + 1, 7, stop, kPacketMs)) return false;
  const uint32_t length = Le(header, 4);
  packet.type = Le(header + 4, 4);
  if (!LengthFits(length)) return false;
  packet.payload.resize(length - 8);
  return packet.payload.empty() || link.Read(packet.payload.data(), packet.payload.size(), stop, kPacketMs);
}

std::vector<uint8_t> MakePacket(uint32_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p;
  p.reserve(8 + payload.size());
  PutLe(p, 8 + payload.size(), 4);
  PutLe(p, type, 4);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

bool SendPacket(Link& link, uint32_t type, const std::vector<uint8_t>& payload) {
  const std::vector<uint8_t> packet = MakePacket(type, payload);
  return link.Write(packet.data(), packet.size());
}

bool SendInitFail(Link& link, uint32_t reason) {
  std::vector<uint8_t> payload;
  PutLe(payload, reason, 4);
  return SendPacket(link, kInitFail, payload);
}

void PutText(std::vector<uint8_t>& out, const char* text) {
  for (const char* c = text;; ++c) {
    // Written before the test, so the NUL goes out too: "ab" gives 6 bytes.
    PutLe(out, static_cast<uint8_t>(*c), 2);
    if (!*c) break;
  }
}

}  // namespace camsim::ptpip
