// The camera's operations. Each handler checks what it was sent, updates the camera's
// state, and returns the response code; a read appends its read data.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camera/sim_camera.h"

namespace camsim {

using Handler = uint16_t (*)(SimCamera& camera, const Command& command,
                             std::vector<uint8_t>& readData);

// Gives the operations one shared signature, so that each can be held as a Handler and called
// without knowing which it is. The return value is the response code, bytes for the host go into
// readData, and results that travel as response parameters are left in the camera's
// responseParams. Handlers take no lock themselves; the caller must have the camera to itself.
uint16_t Snap(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetClock(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
// Replaces readData instead of appending to it, and counts a listing only once the request has
// passed its checks.
uint16_t ListFiles(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
// The group writes check the whole block before they store a field, so a refused block leaves the
// kept group as it was.
uint16_t SetGroup1(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
// Needs readData empty on entry, because its checksum is summed over everything in the vector.
uint16_t GetGroup1(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetGroup2(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetGroup4(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetFocusGroup(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetMovieGroup(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetConfigList(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);

// The standard operations (ptp_device.cpp, ptp_objects.cpp).
uint16_t GetDeviceInfo(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetStorageIds(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetStorageInfo(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
// Sends no read data: the count goes back as a response parameter.
uint16_t GetNumObjects(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetObjectHandles(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetObjectInfo(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetObject(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetThumb(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t DeleteObject(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t InitiateCapture(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetPropertyDesc(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetPropertyValue(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t SetPropertyValue(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);
uint16_t GetPartialObject(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData);

}  // namespace camsim
