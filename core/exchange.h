// One vendor command exchange on a session's buffer pair, and the answer's read data.
//
// Command (PTP_VENDOR_DATA_IN, packed, little-endian):
//   0 OpCode(2)  2 SessionId(4)=0  6 TransactionId(4)=0  10 Params(5 x 4)
//   30 NumParams(4)  34 NextPhase(4): 3 read, 4 write  38 data phase (n bytes)
// Response (PTP_VENDOR_DATA_OUT):
//   0 ResponseCode(2)  2 SessionId(4)  6 TransactionId(4)  10 Params(20)  30 read data
#pragma once

#include <cstdint>
#include <optional>

#include "byte_span.h"
#include "camsdk.h"
#include "operations.h"

namespace camsdk {

inline constexpr uint32_t kCommandHeaderSize = CAM_COMMAND_HEADER_SIZE;    // 38
inline constexpr uint32_t kResponseHeaderSize = CAM_RESPONSE_HEADER_SIZE;  // 30
inline constexpr uint16_t kResponseOk = 0x2001;

struct DataPhase {
  const uint8_t* bytes = nullptr;
  uint8_t size = 0;  // the data phase length travels as an 8-bit quantity
};

// Runs one exchange and returns its classified result: the escape's failure, the
// camera's refusal (0xA0000000 | code), or the escape's own success code. On S_OK the
// pair's response buffer holds the answer.
HRESULT ExchangeVendorCommand(CamSession& session, const Operation& operation,
                              std::optional<uint32_t> parameter = std::nullopt,
                              DataPhase data = {});

// How far the read data of the latest answer on a pair reach.
enum class ReadBound : uint8_t {
  kBuffer,          // up to the recorded response size
  kBufferAndCount,  // and no further than the byte count the escape reported
};

// The read data of the latest answer: response bytes from offset 30 on, bounded as asked.
ByteReader ReadData(const CamSession& session, Pair pair, ReadBound bound);

}  // namespace camsdk
