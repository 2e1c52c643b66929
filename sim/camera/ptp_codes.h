// The PTP codes the simulated camera knows, each declared once for every road: the
// session's operations, the response codes it answers with, the events it raises.
#pragma once

#include <cstdint>

namespace camsim {

// The session's own operations.
inline constexpr uint16_t kGetDeviceInfo = 0x1001;
inline constexpr uint16_t kOpenSession = 0x1002;
inline constexpr uint16_t kCloseSession = 0x1003;

// Response codes.
inline constexpr uint16_t kOk = 0x2001;
inline constexpr uint16_t kGeneralError = 0x2002;
inline constexpr uint16_t kSessionNotOpen = 0x2003;
inline constexpr uint16_t kOperationNotSupported = 0x2005;
inline constexpr uint16_t kInvalidStorageId = 0x2008;
inline constexpr uint16_t kInvalidObjectHandle = 0x2009;
inline constexpr uint16_t kPropertyNotSupported = 0x200A;
inline constexpr uint16_t kAccessDenied = 0x200F;
inline constexpr uint16_t kFormatUnsupported = 0x2014;
inline constexpr uint16_t kDeviceBusy = 0x2019;
inline constexpr uint16_t kInvalidValue = 0x201C;
inline constexpr uint16_t kInvalidParameter = 0x201D;
inline constexpr uint16_t kSessionAlreadyOpen = 0x201E;

// Events.
inline constexpr uint16_t kObjectAdded = 0x4002;
inline constexpr uint16_t kObjectRemoved = 0x4003;
inline constexpr uint16_t kCaptureComplete = 0x400D;
inline constexpr uint16_t kEventCode = 0xC001;  // a vendor event: "something changed"

// The largest data phase a host may send the camera (the focus block is the largest write).
inline constexpr uint32_t kMaxDataOut = 1 << 20;

}  // namespace camsim
