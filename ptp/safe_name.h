// The camera's file name made into a name that stays inside a directory.
#pragma once

#include <cstdint>
#include <string>

namespace camptp {

// The longest name made, in bytes; an extension of up to kMaxExtension bytes is kept
// when a name is cut.
inline constexpr size_t kMaxNameBytes = 200;
inline constexpr size_t kMaxExtension = 16;

// Any bytes in; camptp.h's camptp_safe_file_name says what comes out.
std::string SafeFileName(const std::string& cameraName, uint32_t handle);

}  // namespace camptp
