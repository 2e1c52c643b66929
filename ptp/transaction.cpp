#include "ptp/transaction.h"

#include "core/exchange.h"

namespace camptp {

using camsdk::Pair;

uint32_t ReadCapacity(const CamSession& session) {
  return session.longResponseSize > wire::kResponseHeaderSize
             ? session.longResponseSize - wire::kResponseHeaderSize
             : 0;
}

HRESULT Exchange(CamSession& session, const Command& command, ByteReader& data) {
  if (command.params.size() > wire::kMaxParams) return E_INVALIDARG;
  wire::EscapeCommand escape;
  escape.code = command.code;  // SessionId and TransactionId stay 0: the device's own
  for (uint32_t param : command.params) escape.params[escape.numParams++] = param;
  escape.nextPhase = static_cast<uint32_t>(command.phase);
  const Pair pair = command.phase == NextPhase::kWrite ? Pair::kShort : Pair::kLong;
  // The read data end at the escape's count: the bytes past it are not zero-filled first.
  const HRESULT hr = camsdk::ExchangeCommand(session, pair, escape, command.dataOut,
                                             camsdk::Seal::kNone, camsdk::Fill::kHeaders);
  if (hr != S_OK) return hr;
  data = camsdk::ReadData(session, pair, camsdk::ReadBound::kBufferAndCount);
  return S_OK;
}

ByteReader Run(CamSession& session, const Command& command) {
  ByteReader data(nullptr, 0);
  camsdk::Require(Exchange(session, command, data));
  return data;
}

}  // namespace camptp
