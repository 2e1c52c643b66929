/*
 * Carries one PTP operation through the device's escape using buffers the session owns. Transact
 * picks a buffer pair by phase, checks that the request fits, lays out the command, calls the
 * escape and sorts the outcome; Run wraps it for callers that want failures raised. Read data come
 * back as a view into the response buffer, so they must be used before the next exchange on that
 * pair clears it.
 */
#include "transaction.h"

#include <cstring>

#include "platform.h"

namespace camptp {
namespace {

constexpr uint32_t kCommandHeader = 38;
constexpr uint32_t kResponseHeader = CAM_RESPONSE_HEADER_SIZE;
constexpr uint32_t kMaxParams = 5;

struct Pair {
  uint8_t* command;
  uint32_t commandSize;
  uint8_t* response;
  uint32_t responseSize;
  bool isLong;
};

// A write goes on the short pair, whose command buffer holds data; everything else on
// the long pair, whose response buffer holds long answers.
Pair PairFor(const CamSession& s, Phase phase) {
  if (phase == Phase::kWrite)
    return {s.shortCommand, s.shortCommandSize, s.shortResponse, s.shortResponseSize, false};
  return {s.longCommand, s.longCommandSize, s.longResponse, s.longResponseSize, true};
}

}  // namespace

uint32_t ReadCapacity(const CamSession& session) {
  // The comparison keeps the unsigned subtraction from wrapping when the buffer is smaller than
  // the header.
  return session.longResponseSize > kResponseHeader ? session.longResponseSize - kResponseHeader : 0;
}

HRESULT Transact(CamSession& session, const Request& request, ByteReader& data) {
  const Pair pair = PairFor(session, request.phase);
  session.longPairInUse = pair.isLong ? 1 : 0;
  const uint64_t commandLength = kCommandHeader + request.dataOut.size();
  if (request.params.size() > kMaxParams) return E_INVALIDARG;
  if (pair.command == nullptr || pair.response == nullptr || pair.commandSize < commandLength ||
      pair.responseSize < kResponseHeader)
    return E_FAIL;

  session.exchangeStarted = 1;
  session.lastCommandLength = static_cast<uint32_t>(commandLength);
  // Clearing both buffers removes the previous exchange's bytes and leaves unused parameters zero.
  // It precedes the copy of dataOut, which therefore must not lie in either buffer.
  std::memset(pair.command, 0, pair.commandSize);
  std::memset(pair.response, 0, pair.responseSize);

  camsdk::ByteWriter command(pair.command, pair.commandSize);
  command.U16(0, request.code);  // SessionId and TransactionId stay 0: the device's own
  // Five parameters of 4 bytes from offset 10 end at 30, just where the parameter count goes.
  uint32_t at = 10;
  for (uint32_t param : request.params) command.U32(at, param), at += 4;
  command.U32(30, static_cast<uint32_t>(request.params.size()));
  command.U32(34, static_cast<uint32_t>(request.phase));
  command.Copy(kCommandHeader, request.dataOut, 0, request.dataOut.size());

  uint32_t count = 0;
  const HRESULT escape = camsdk::CallEscape(session.device, camsdk::kEscapePtpVendorCommand,
                                            pair.command, static_cast<uint32_t>(commandLength),
                                            pair.response, pair.responseSize, &count);
  session.lastResponseLength = count;
  if (FAILED(escape)) return escape;
  // The camera's code is examined before a non-S_OK success of the escape, so a refusal takes
  // precedence.
  const uint16_t code = ByteReader(pair.response, pair.responseSize).U16(0);
  if (code != CAM_RESPONSE_OK) return CAM_DEVICE_RESULT(code);
  if (escape != S_OK) return escape;

  // A reported count may exceed the buffer: 600 for a 512-byte response is cut to 512, giving 482
  // data bytes.
  const uint32_t end = count < pair.responseSize ? count : pair.responseSize;
  data = end > kResponseHeader ? ByteReader(pair.response + kResponseHeader, end - kResponseHeader)
                               : ByteReader(nullptr, 0);
  return S_OK;
}

ByteReader Run(CamSession& session, const Request& request) {
  ByteReader data(nullptr, 0);
  camsdk::Require(Transact(session, request, data));
  return data;
}

}  // namespace camptp
