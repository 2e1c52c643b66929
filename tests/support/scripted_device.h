// A device double for tests: records every Escape call and answers with what the test
// scripted. It has the escape interface's layout, so it goes straight into
// CamSession.device.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "camsdk.h"
#include "testing/escape_double.h"

namespace camsdk_test {

struct EscapeCall {
  uint32_t code;
  std::vector<uint8_t> command;  // the inSize bytes handed over
  uint32_t inSize;
  uint8_t* out;
  uint32_t outSize;
  uint32_t actualOnEntry;
};

inline constexpr uint8_t kNextPhaseRead = 3;
inline constexpr uint8_t kNextPhaseWrite = 4;

// The 38-byte header of a command without a parameter: OpCode, zero ids and Params,
// NumParams 0, and NextPhase 3 (read data) or 4 (write data).
inline std::vector<uint8_t> CommandHeader(uint16_t opCode, uint8_t nextPhase) {
  std::vector<uint8_t> h(38, 0);
  h[0] = static_cast<uint8_t>(opCode);
  h[1] = static_cast<uint8_t>(opCode >> 8);
  h[34] = nextPhase;
  return h;
}

class ScriptedDevice : public EscapeDouble<ScriptedDevice> {
 public:
  // The answer: bytes copied to the start of the response buffer (as many as fit), the
  // count reported (default: the bytes copied) and the HRESULT returned.
  std::vector<uint8_t> response = {0x01, 0x20};  // ResponseCode 0x2001
  std::optional<uint32_t> reportedCount;
  HRESULT result = S_OK;

  // Sets the response to code 0x2001, 28 header bytes and then `readData`.
  void AnswerWith(const std::vector<uint8_t>& readData, uint16_t code = 0x2001) {
    response.assign(30, 0);
    response[0] = static_cast<uint8_t>(code);
    response[1] = static_cast<uint8_t>(code >> 8);
    response.insert(response.end(), readData.begin(), readData.end());
  }

  std::vector<EscapeCall> calls;

  // The data phase of the latest command (bytes from offset 38).
  std::vector<uint8_t> LastDataPhase() const {
    const auto& c = calls.back().command;
    return c.size() > 38 ? std::vector<uint8_t>(c.begin() + 38, c.end()) : std::vector<uint8_t>{};
  }

  HRESULT OnEscape(uint32_t code, uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                   uint32_t* actual) {
    calls.push_back({code, std::vector<uint8_t>(in, in + inSize), inSize, out, outSize, *actual});
    const uint32_t copied = CopyAnswer(response, out, outSize);
    *actual = reportedCount.value_or(copied);
    return result;
  }
};

}  // namespace camsdk_test
