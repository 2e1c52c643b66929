// One standard PTP operation through the escape: the command on a buffer pair, the
// escape call and the classified result (the core's exchange, core/exchange.h), and the
// answer's read data.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "camsdk.h"
#include "core/single_exit.h"
#include "wire/escape.h"

namespace camptp {

using camsdk::ByteReader;
using wire::NextPhase;

// An operation as camptp asks for it.
struct Command {
  uint16_t code = 0;
  std::initializer_list<uint32_t> params;  // at most five
  NextPhase phase = NextPhase::kRead;
  ByteReader dataOut{nullptr, 0};          // a write's data
};

// Runs the operation and returns its result (the escape's failure, the camera's refusal
// as CAM_DEVICE_RESULT, or the escape's own success code). A write goes on the short
// pair, whose command buffer holds data; everything else on the long pair, whose
// response buffer holds long answers. On S_OK `data` is the read data: the answer's bytes
// from offset 30 up to the recorded response size and the count the escape reported,
// whichever is smaller. Of the buffers only the headers are zero-filled first: what lies
// past the count is never read. E_INVALIDARG, with nothing written, for more than five
// params.
HRESULT Exchange(CamSession& session, const Command& command, ByteReader& data);

// The same, raising any result other than S_OK.
ByteReader Run(CamSession& session, const Command& command);

// The capacity of the long pair for read data (longResponseSize - 30, 0 when smaller).
uint32_t ReadCapacity(const CamSession& session);

}  // namespace camptp
