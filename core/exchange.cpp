/*
 * Sends one vendor command through the device's Escape and gives access to the data behind the
 * response header. ExchangeVendorCommand picks a buffer pair, fills it, calls Escape and reduces
 * the outcome to one HRESULT. ReadData then returns a view into that same response buffer, not a
 * copy, so it must be used before the next exchange on the pair zeroes it. The session carries the
 * reported byte count between the two, one value for both pairs.
 */
#include "exchange.h"

#include <cstring>

#include "checked_block.h"
#include "platform.h"

namespace camsdk {
namespace {

inline constexpr uint32_t kNextPhaseReadData = CAM_NEXT_PHASE_READ;
inline constexpr uint32_t kNextPhaseWriteData = CAM_NEXT_PHASE_WRITE;

struct Buffers {
  uint8_t* command;
  uint32_t commandSize;
  uint8_t* response;
  uint32_t responseSize;
};

Buffers BuffersOf(const CamSession& s, Pair pair) {
  if (pair == Pair::kLong) return {s.longCommand, s.longCommandSize, s.longResponse, s.longResponseSize};
  return {s.shortCommand, s.shortCommandSize, s.shortResponse, s.shortResponseSize};
}

// A pair that cannot hold this command, or a response header, is treated like a
// missing buffer: nothing is zero-filled, written or sent.
bool Usable(const Buffers& b, uint32_t commandLength) {
  return b.command != nullptr && b.response != nullptr && b.commandSize >= commandLength &&
         b.responseSize >= kResponseHeaderSize;
}

void WriteHeader(ByteWriter& command, const Operation& operation,
                 std::optional<uint32_t> parameter) {
  command.U16(CAM_COMMAND_OPCODE_AT, operation.opCode);  // SessionId and TransactionId stay 0
  command.U32(CAM_COMMAND_PARAMS_AT, parameter.value_or(0));
  command.U32(CAM_COMMAND_NUM_PARAMS_AT, parameter ? 1 : 0);
  command.U32(CAM_COMMAND_NEXT_PHASE_AT,
              operation.direction == Direction::kRead ? kNextPhaseReadData : kNextPhaseWriteData);
}

// A failed escape outranks the response code; a success such as S_FALSE with code 0x2001 is passed
// on unchanged.
HRESULT Classify(HRESULT escapeResult, uint16_t responseCode) {
  if (FAILED(escapeResult)) return escapeResult;
  if (responseCode != kResponseOk) return CAM_DEVICE_RESULT(responseCode);
  return escapeResult;
}

}  // namespace

HRESULT ExchangeVendorCommand(CamSession& session, const Operation& operation,
                              std::optional<uint32_t> parameter, DataPhase data) {
  const bool isRead = operation.direction == Direction::kRead;
  const Pair pair = isRead ? operation.pair : Pair::kShort;  // every write uses the short pair
  // A read sets the flag even if its buffers then prove unusable; a write clears it only after
  // that check.
  if (isRead) session.longPairInUse = pair == Pair::kLong ? 1 : 0;

  const Buffers buffers = BuffersOf(session, pair);
  // At most 38 + 255 = 293, as the data size is 8-bit, so this cannot wrap.
  const uint32_t commandLength = kCommandHeaderSize + data.size;
  if (!Usable(buffers, commandLength)) return E_FAIL;

  session.exchangeStarted = 1;
  if (!isRead) session.longPairInUse = 0;
  session.lastCommandLength = commandLength;

  std::memset(buffers.command, 0, buffers.commandSize);
  // Keeps an earlier answer from passing as this one: if Escape succeeds but writes nothing, the
  // code reads 0 and Classify returns a failure.
  std::memset(buffers.response, 0, buffers.responseSize);

  ByteWriter command(buffers.command, buffers.commandSize);
  WriteHeader(command, operation, parameter);
  WriteDataPhase(command, kCommandHeaderSize, ByteReader(data.bytes, data.size));

  uint32_t count = 0;
  const HRESULT escapeResult =
      CallEscape(session.device, kEscapePtpVendorCommand, buffers.command, commandLength,
                 buffers.response, buffers.responseSize, &count);
  session.lastResponseLength = count;

  const ByteReader response(buffers.response, buffers.responseSize);
  return Classify(escapeResult, response.U16(0));
}

ByteReader ReadData(const CamSession& session, Pair pair, ReadBound bound) {
  const Buffers buffers = BuffersOf(session, pair);
  uint64_t end = buffers.responseSize;
  // A count of 40 in a 512-byte buffer leaves 10 data bytes; a count below 30 gives an empty span.
  if (bound == ReadBound::kBufferAndCount && session.lastResponseLength < end)
    end = session.lastResponseLength;
  if (buffers.response == nullptr || end < kResponseHeaderSize) return ByteReader(nullptr, 0);
  return ByteReader(buffers.response + kResponseHeaderSize, end - kResponseHeaderSize);
}

}  // namespace camsdk
