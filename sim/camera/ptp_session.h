// The session's own operations as the simulated camera answers them on a transport
// (GetDeviceInfo, OpenSession, CloseSession), whatever carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/camera/sim_camera.h"

namespace camsim {

inline constexpr uint16_t kGetDeviceInfo = 0x1001;
inline constexpr uint16_t kOpenSession = 0x1002;
inline constexpr uint16_t kCloseSession = 0x1003;
inline constexpr uint16_t kSessionNotOpen = 0x2003;
inline constexpr uint16_t kInvalidParameter = 0x201D;
inline constexpr uint16_t kSessionAlreadyOpen = 0x201E;
inline constexpr uint16_t kDeviceBusy = 0x2019;

// The DeviceInfo dataset: the session's operations and the camera's, one vendor event.
std::vector<uint8_t> DeviceInfo(uint16_t eventCode);

// The answer to a session operation (`open` is the session's state), or nothing when
// `command` is not one: then a closed session answers every other operation with
// kSessionNotOpen, and an open one passes it to the camera.
std::optional<uint16_t> AnswerSessionOperation(const Command& command, bool& open,
                                               uint16_t eventCode,
                                               std::vector<uint8_t>& readData);

}  // namespace camsim
