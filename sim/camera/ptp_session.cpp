#include "sim/camera/ptp_session.h"

#include "sim/le.h"

namespace camsim {
namespace {

void PutPtpString(std::vector<uint8_t>& out, const char* text) {  // count, UTF-16LE, NUL
  size_t n = 0;
  while (text[n]) ++n;
  if (n == 0) return out.push_back(0);
  out.push_back(static_cast<uint8_t>(n + 1));
  for (size_t i = 0; i <= n; ++i) PutLe(out, static_cast<uint8_t>(text[i]), 2);
}

}  // namespace

std::vector<uint8_t> DeviceInfo(uint16_t eventCode) {
  std::vector<uint8_t> d;
  PutLe(d, 100, 2);  // standard version 1.00
  PutLe(d, 0, 4);    // vendor extension ID
  PutLe(d, 0, 2);    // vendor extension version
  PutPtpString(d, "");
  PutLe(d, 0, 2);    // functional mode
  std::vector<uint16_t> operations = {kGetDeviceInfo, kOpenSession, kCloseSession};
  for (uint16_t code : SimCamera::OperationCodes()) operations.push_back(code);
  PutLe(d, operations.size(), 4);
  for (uint16_t code : operations) PutLe(d, code, 2);
  PutLe(d, 1, 4);  // events
  PutLe(d, eventCode, 2);
  for (int empty = 0; empty < 3; ++empty) PutLe(d, 0, 4);  // properties, capture, image formats
  PutPtpString(d, "camsdk");
  PutPtpString(d, "SIMCAM-1");
  PutPtpString(d, "0.0.0.4");
  PutPtpString(d, "20240117");
  return d;
}

std::optional<uint16_t> AnswerSessionOperation(const Command& command, bool& open,
                                               uint16_t eventCode,
                                               std::vector<uint8_t>& readData) {
  switch (command.opCode) {
    case kGetDeviceInfo:
      readData = DeviceInfo(eventCode);
      return kOk;
    case kOpenSession:
      if (open) return kSessionAlreadyOpen;
      if (command.numParams < 1 || command.params[0] == 0) return kInvalidParameter;
      open = true;
      return kOk;
    case kCloseSession:
      if (!open) return kSessionNotOpen;
      open = false;
      return kOk;
    default:
      if (!open) return kSessionNotOpen;
      return std::nullopt;
  }
}

}  // namespace camsim
