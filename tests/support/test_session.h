// A session over four buffers of chosen recorded sizes. Each buffer is followed by guard
// bytes, so a test sees any byte written past a recorded size.
#pragma once

#include <cstdint>
#include <vector>

#include "camsdk.h"

namespace camsdk_test {

inline constexpr uint8_t kGuard = 0xCD;
inline constexpr size_t kGuardSize = 64;

struct BufferSizes {
  uint32_t shortCommand = 293;
  uint32_t shortResponse = 287;
  uint32_t longCommand = 38;
  uint32_t longResponse = 4096;
};

class TestSession {
 public:
  explicit TestSession(void* device, BufferSizes sizes = {})
      : shortCommand(sizes.shortCommand + kGuardSize, kGuard),
        shortResponse(sizes.shortResponse + kGuardSize, kGuard),
        longCommand(sizes.longCommand + kGuardSize, kGuard),
        longResponse(sizes.longResponse + kGuardSize, kGuard) {
    s.device = device;
    s.shortCommand = shortCommand.data();
    s.shortCommandSize = sizes.shortCommand;
    s.shortResponse = shortResponse.data();
    s.shortResponseSize = sizes.shortResponse;
    s.longCommand = longCommand.data();
    s.longCommandSize = sizes.longCommand;
    s.longResponse = longResponse.data();
    s.longResponseSize = sizes.longResponse;
  }

  CamSession* get() { return &s; }
  CamSession* operator->() { return &s; }

  // True when no guard byte behind any buffer changed.
  bool GuardsIntact() const {
    return Intact(shortCommand, s.shortCommandSize) && Intact(shortResponse, s.shortResponseSize) &&
           Intact(longCommand, s.longCommandSize) && Intact(longResponse, s.longResponseSize);
  }

  CamSession s = {};
  std::vector<uint8_t> shortCommand, shortResponse, longCommand, longResponse;

 private:
  static bool Intact(const std::vector<uint8_t>& b, uint32_t size) {
    for (size_t i = size; i < b.size(); ++i)
      if (b[i] != kGuard) return false;
    return true;
  }
};

// The bookkeeping members of a session, for comparing before and after.
struct Bookkeeping {
  uint32_t lastCommandLength, lastResponseLength, longPairInUse, exchangeStarted;
  static Bookkeeping Of(const CamSession& s) {
    return {s.lastCommandLength, s.lastResponseLength, s.longPairInUse, s.exchangeStarted};
  }
  bool operator==(const Bookkeeping& o) const {
    return lastCommandLength == o.lastCommandLength && lastResponseLength == o.lastResponseLength &&
           longPairInUse == o.longPairInUse && exchangeStarted == o.exchangeStarted;
  }
};

}  // namespace camsdk_test
