// One standard PTP operation through the escape: the command (PTP_VENDOR_DATA_IN) on a
// buffer pair, the escape call, the classified result, and the answer's read data.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "byte_span.h"
#include "camsdk.h"

namespace camptp {

using camsdk::ByteReader;

// What follows the command: data from the camera (read), data to it (write), or none.
enum class Phase : uint32_t { kRead = 3, kWrite = 4, kNone = 5 };

struct Request {
  uint16_t code = 0;
  std::initializer_list<uint32_t> params;  // at most five
  Phase phase = Phase::kRead;
  ByteReader dataOut{nullptr, 0};          // a write's data
};

// Runs the operation and returns its result (the escape's failure, the camera's refusal
// as CAM_DEVICE_RESULT, or the escape's own success code). On S_OK `data` is the read
// data: the answer's bytes from offset 30 up to the recorded response size and the count
// the escape reported, whichever is smaller.
HRESULT Transact(CamSession& session, const Request& request, ByteReader& data);

// The same, raising any result other than S_OK.
ByteReader Run(CamSession& session, const Request& request);

// The capacity of the long pair for read data (longResponseSize - 30, 0 when smaller).
uint32_t ReadCapacity(const CamSession& session);

}  // namespace camptp
