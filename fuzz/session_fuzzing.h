// What the transports' fuzz targets do alike through the shared PTP session: the escape
// request of an operation, the promises every answer keeps, and an event read through
// the gate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "transport/gate.h"
#include "transport/session.h"

namespace camsdk_fuzz_session {

// An operation the target runs: its code, its phase, the bytes of a write's data.
struct Op {
  uint16_t code;
  uint32_t nextPhase;
  size_t dataOut;
};

inline constexpr uint8_t kGuard = 0xC5;  // after the response buffer
inline constexpr size_t kGuardSize = 32;

// The escape's command buffer for `op`: the header, then the data of a write.
inline void Request(const Op& op, std::vector<uint8_t>& in) {
  in.assign(CAM_COMMAND_HEADER_SIZE + op.dataOut, 0x5A);
  std::fill(in.begin(), in.begin() + CAM_COMMAND_HEADER_SIZE, 0);
  in[CAM_COMMAND_OPCODE_AT] = static_cast<uint8_t>(op.code);
  in[CAM_COMMAND_OPCODE_AT + 1] = static_cast<uint8_t>(op.code >> 8);
  in[CAM_COMMAND_NEXT_PHASE_AT] = static_cast<uint8_t>(op.nextPhase);
}

// What every escape answer keeps: nothing written past the response buffer's outSize
// bytes (`out` has kGuardSize guard bytes after them), *actual 0 on failure and within
// the buffer on success, and a session broken `before` failing with that same result,
// without touching the camera (`touched`).
inline void CheckAnswer(const std::vector<uint8_t>& out, uint32_t outSize, HRESULT hr,
                        uint32_t actual, HRESULT before, bool touched) {
  for (size_t i = outSize; i < out.size(); ++i)
    if (out[i] != kGuard) std::abort();  // written past the buffer
  if (FAILED(hr) && actual != 0) std::abort();
  if (SUCCEEDED(hr) && (actual < CAM_RESPONSE_HEADER_SIZE || actual > outSize)) std::abort();
  if (before != S_OK && (hr != before || touched)) std::abort();
}

// camptpip_read_event's and its kind's wait, through the gate, on `session`.
inline HRESULT ReadEvent(camtransport::Gate& gate, camtransport::Session& session,
                         CamEvent& event, uint32_t waitMs, uint32_t packetTimeoutMs) {
  auto current = [&session, packetTimeoutMs](HRESULT&, uint32_t& packetMs) {
    packetMs = packetTimeoutMs;
    return &session;
  };
  return gate.ReadEvent(current, event, waitMs);
}

}  // namespace camsdk_fuzz_session
