// The snap command and the clock adjustment: short blocks of 4 and 8 bytes.
#include <cstring>

#include "sim/camera/checksum.h"
#include "sim/camera/handlers.h"
#include "sim/le.h"

namespace camsim {

uint16_t Snap(SimCamera& camera, const Command& command, std::vector<uint8_t>&) {
  if (!IsShortBlock(command.data, 4, 2)) return kGeneralError;
  camera.state.snapValue = static_cast<uint16_t>(Le(&command.data[1], 2));
  ++camera.state.snapCount;
  camera.Capture();  // the picture, as an object of the standard operations
  return kOk;
}

uint16_t SetClock(SimCamera& camera, const Command& command, std::vector<uint8_t>&) {
  if (!IsShortBlock(command.data, 8, 6)) return kGeneralError;
  camera.state.clock.adjust32 = Le(&command.data[1], 4);
  camera.state.clock.adjust16 = static_cast<uint16_t>(Le(&command.data[5], 2));
  ++camera.state.clockAdjustments;
  return kOk;
}

}  // namespace camsim
