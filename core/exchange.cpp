#include "core/exchange.h"

#include <cstring>

#include "core/checked_block.h"
#include "core/platform.h"

namespace camsdk {
namespace {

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
bool Usable(const Buffers& b, uint64_t commandLength) {
  return b.command != nullptr && b.response != nullptr && b.commandSize >= commandLength &&
         b.responseSize >= wire::kResponseHeaderSize;
}

}  // namespace

HRESULT ExchangeCommand(CamSession& session, Pair pair, const wire::EscapeCommand& command,
                        const ByteReader& data, Seal seal, Fill fill) {
  const bool isWrite = command.nextPhase == CAM_NEXT_PHASE_WRITE;
  if (!isWrite) session.longPairInUse = pair == Pair::kLong ? 1 : 0;

  const Buffers buffers = BuffersOf(session, pair);
  const uint64_t commandLength = wire::kCommandHeaderSize + data.size();
  if (!Usable(buffers, commandLength)) return E_FAIL;

  session.exchangeStarted = 1;
  if (isWrite) session.longPairInUse = pair == Pair::kLong ? 1 : 0;
  session.lastCommandLength = static_cast<uint32_t>(commandLength);

  // Usable: both buffers hold their headers.
  const bool whole = fill == Fill::kWhole;
  std::memset(buffers.command, 0, whole ? buffers.commandSize : wire::kCommandHeaderSize);
  std::memset(buffers.response, 0, whole ? buffers.responseSize : wire::kResponseHeaderSize);

  ByteWriter out(buffers.command, buffers.commandSize);
  wire::EncodeCommand(out, command);
  if (seal == Seal::kChecksum)
    WriteDataPhase(out, wire::kCommandHeaderSize, data);
  else
    out.Copy(wire::kCommandHeaderSize, data, 0, data.size());

  uint32_t count = 0;
  const HRESULT escapeResult =
      CallEscape(session.device, wire::kEscapePtpVendorCommand, buffers.command,
                 static_cast<uint32_t>(commandLength), buffers.response, buffers.responseSize, &count);
  session.lastResponseLength = count;

  const ByteReader response(buffers.response, buffers.responseSize);
  return wire::Classify(escapeResult, wire::AnswerCode(response));
}

HRESULT ExchangeVendorCommand(CamSession& session, const Operation& operation,
                              std::optional<uint32_t> parameter, DataPhase data) {
  const bool isRead = operation.direction == Direction::kRead;
  wire::EscapeCommand command;
  command.code = operation.opCode;  // SessionId and TransactionId stay 0
  command.params[0] = parameter.value_or(0);
  command.numParams = parameter ? 1 : 0;
  command.nextPhase = isRead ? CAM_NEXT_PHASE_READ : CAM_NEXT_PHASE_WRITE;
  const Pair pair = isRead ? operation.pair : Pair::kShort;  // every write uses the short pair
  return ExchangeCommand(session, pair, command, ByteReader(data.bytes, data.size), Seal::kChecksum);
}

ByteReader Response(const CamSession& session, Pair pair) {
  const Buffers buffers = BuffersOf(session, pair);
  return ByteReader(buffers.response, buffers.responseSize);
}

ByteReader ReadData(const CamSession& session, Pair pair, ReadBound bound) {
  const Buffers buffers = BuffersOf(session, pair);
  uint64_t end = buffers.responseSize;
  if (bound == ReadBound::kBufferAndCount && session.lastResponseLength < end)
    end = session.lastResponseLength;
  return wire::AnswerData(ByteReader(buffers.response, buffers.responseSize), end);
}

}  // namespace camsdk
