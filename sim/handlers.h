// The camera's operations. Each handler checks what it was sent, updates the camera's
// state, and returns the response code; a read appends its read data.
#pragma once

#include <cstdint>
#include <vector>

#include "sim_camera.h"

namespace camsim {

using Handler = uint16_t (*)(SimCamera& camera, const Command& command,
                             std::vector<uint8_t>& readData);

// Like the other handlers here it has the Handler signature, so a table of Handler pointers can
// hold it.
uint16_t Snap(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetClock(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
// Demands exactly one parameter and no data from the host, or answers kGeneralError. It replaces
// readData as a whole instead of appending, and lists state.files only, not the pictures in
// state.captured.
uint16_t ListFiles(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetGroup1(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetGroup1(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetGroup2(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetGroup4(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetFocusGroup(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetMovieGroup(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetConfigList(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);

}  // namespace camsim
