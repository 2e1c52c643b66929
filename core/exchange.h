// One vendor command exchange on a session's buffer pair, and the answer's read data.
// The command and the answer are laid out by the wire layer (wire/escape.h, at the
// offsets camsdk.h names); here are the pair, the bookkeeping and the escape call.
#pragma once

#include <cstdint>
#include <optional>

#include "camsdk.h"
#include "core/operations.h"
#include "core/single_exit.h"
#include "wire/escape.h"

namespace camsdk {

using wire::kCommandHeaderSize;   // 38
using wire::kResponseHeaderSize;  // 30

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

// What becomes of a write's data on its way into the command: copied as they are, or
// sealed (the last byte receives the sum of all, WriteDataPhase).
enum class Seal : uint8_t { kNone, kChecksum };

// What is zero-filled before the escape is called: both buffers up to their recorded
// sizes (the ten's contract), or only the two headers, for callers that read no further
// into the answer than the byte count the escape reported (ReadBound::kBufferAndCount):
// what lies past the count may still hold an earlier answer but is never read.
enum class Fill : uint8_t { kWhole, kHeaders };

// The exchange every command runs, ExchangeVendorCommand's and the standard operations':
// the command on `pair`, with `data` after its header when it is a write. A pair that
// cannot hold the command (38 bytes and the data) or a response header is treated like a
// missing buffer: E_FAIL, nothing zero-filled, written or sent, and of the bookkeeping
// only longPairInUse is set, and only by a command that is not a write. Otherwise the
// bookkeeping is set, the buffers are zero-filled as `fill` says, the command is written
// and sent, and the result is classified (wire::Classify).
HRESULT ExchangeCommand(CamSession& session, Pair pair, const wire::EscapeCommand& command,
                        const ByteReader& data = {}, Seal seal = Seal::kNone,
                        Fill fill = Fill::kWhole);

// How far the read data of the latest answer on a pair reach.
enum class ReadBound : uint8_t {
  kBuffer,          // up to the recorded response size
  kBufferAndCount,  // and no further than the byte count the escape reported
};

// The read data of the latest answer: response bytes from offset 30 on, bounded as asked.
ByteReader ReadData(const CamSession& session, Pair pair, ReadBound bound);

// The whole response buffer of a pair, for the answer's header (wire::AnswerParam).
ByteReader Response(const CamSession& session, Pair pair);

}  // namespace camsdk
