// The capture behaviours of camsim.h as command-line flags, for camsim-server, camsim-usb
// and the demo alike (header-only over camsim.h's C interface, which it includes as its
// sibling, as the public headers do; not installed):
//   --capture-objects N            objects per capture (1 to CAMSIM_CAPTURE_MOST_OBJECTS)
//   --duplicate-added              each capture's first ObjectAdded once more
//   --capture-complete-every MS    a CaptureComplete every MS milliseconds
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "camsim.h"

namespace camsim {

inline constexpr char kCaptureFlagsUsage[] =
    "  --capture-objects N          each capture adds N objects (1 to 4), one ObjectAdded each\n"
    "  --duplicate-added            each capture's first ObjectAdded is sent twice\n"
    "  --capture-complete-every MS  a CaptureComplete every MS ms, with no capture behind it\n";

class CaptureFlags {
 public:
  enum class Read { kNotMine, kTaken, kBad };
  // Takes argv[at] (and its value, advancing `at`) when it is one of the flags.
  Read Take(int argc, char** argv, int& at) {
    const char* flag = argv[at];
    if (!std::strcmp(flag, "--duplicate-added")) {
      set_.push_back({CAMSIM_CAPTURE_DUPLICATE_ADDED, 1});
      return Read::kTaken;
    }
    const uint32_t behaviour = !std::strcmp(flag, "--capture-objects") ? CAMSIM_CAPTURE_OBJECTS
                               : !std::strcmp(flag, "--capture-complete-every")
                                   ? CAMSIM_CAPTURE_COMPLETE_EVERY_MS
                                   : 0;
    if (behaviour == 0) return Read::kNotMine;
    if (at + 1 >= argc) return Read::kBad;
    const std::string digits = argv[++at];
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      return Read::kBad;
    const auto value = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
    if (behaviour == CAMSIM_CAPTURE_OBJECTS && (value < 1 || value > CAMSIM_CAPTURE_MOST_OBJECTS))
      return Read::kBad;
    set_.push_back({behaviour, value});
    return Read::kTaken;
  }
  void Apply(CamSim* camera) const {
    for (const auto& [behaviour, value] : set_) camsim_capture_behaviour(camera, behaviour, value);
  }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> set_;
};

}  // namespace camsim
