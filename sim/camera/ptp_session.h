// One host's PTP session on a transport (PTP/IP, USB) over the camera every host shares:
// the path each road's operations take, so that a camera answers the same on all of them.
// OpenSession and CloseSession are the session's own; GetDeviceInfo is answered at any
// time and every other operation only within the session; what the session lets through
// the camera answers (SimCamera::Respond: counted, its faults applied), exactly as it
// answers the in-process escape.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/camera/sim_camera.h"

namespace camsim {

class PtpSession {
 public:
  // The response code to `command`, its read data appended to `readData` (the caller
  // holds the camera's lock); an object's contents left in `contents` when it is given
  // (SimCamera::Respond).
  uint16_t Answer(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData,
                  std::optional<Contents>* contents = nullptr);
  // The latest response's parameters (GetNumObjects' count, GetPartialObject's bytes).
  const std::vector<uint32_t>& responseParams() const { return responseParams_; }
  bool open() const { return open_; }
  // Ended from outside (a USB Device Reset).
  void End() { open_ = false; }

 private:
  bool open_ = false;
  std::vector<uint32_t> responseParams_;
};

}  // namespace camsim
