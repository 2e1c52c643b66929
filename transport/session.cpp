// One operation through the escape: the request read from PTP_VENDOR_DATA_IN, a
// transaction ID of the session's own, the exchange through the framing within the
// operation's deadline, and the answer written into PTP_VENDOR_DATA_OUT.
#include "transport/session.h"

#include "wire/escape.h"
#include "wire/ptp.h"

namespace camtransport {
namespace {

bool IsConnectionFailure(HRESULT hr) {
  return hr == CAM_TRANSPORT_E_PROTOCOL || hr == CAM_TRANSPORT_E_CLOSED ||
         hr == CAM_TRANSPORT_E_TIMEOUT || hr == CAM_TRANSPORT_E_CANCELLED;
}

}  // namespace

HRESULT Session::Failed(HRESULT hr) {
  HRESULT none = S_OK;
  if (IsConnectionFailure(hr)) broken_.compare_exchange_strong(none, hr);
  return hr;
}

HRESULT Session::Transact(const Request& request, Answer& answer, Deadline deadline) {
  // Nothing the camera sent since the last answer may be waiting: a request sent to a
  // camera that is out of step could act (a snap) while the host is told it failed.
  if (HRESULT hr = framing_.CheckIdle(events_, deadline); FAILED(hr)) return Failed(hr);
  if (HRESULT hr = framing_.Send(request, deadline); FAILED(hr)) return Failed(hr);
  return Failed(framing_.Receive(request, answer, events_, deadline));
}

HRESULT Session::Open(Deadline deadline) {
  if (HRESULT hr = broken_.load(); hr != S_OK) return hr;
  Request open;
  open.code = wire::kOpenSession;
  open.transactionId = wire::kOpenSessionTransaction;
  open.params[0] = wire::kSessionId;
  open.numParams = 1;
  Answer answer;
  if (HRESULT hr = Transact(open, answer, deadline); FAILED(hr)) return hr;
  if (answer.code != wire::kResponseOk) return CAM_DEVICE_RESULT(answer.code);
  nextTransaction_ = 1;
  return S_OK;
}

void Session::Close(uint32_t timeoutMs) {
  if (broken_ != S_OK) return;
  Request close;
  close.code = wire::kCloseSession;
  close.transactionId = nextTransaction_;
  nextTransaction_ = wire::NextTransaction(nextTransaction_);
  Answer answer;
  Transact(close, answer, After(timeoutMs));
}

HRESULT Session::Escape(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                        uint32_t outSize, uint32_t* actual, Deadline deadline) {
  if (code != wire::kEscapePtpVendorCommand) return E_NOTIMPL;
  const wire::Reader<> commandBytes(in, inSize);
  wire::EscapeCommand command;
  if (!in || !out || !actual || !wire::DecodeCommand(commandBytes, command)) return E_INVALIDARG;
  *actual = 0;
  if (HRESULT hr = broken_.load(); hr != S_OK) return hr;

  Request request;
  request.code = command.code;
  for (uint32_t i = 0; i < kMaxParams; ++i) request.params[i] = command.params[i];
  request.numParams = command.numParams;
  if (request.numParams > kMaxParams) return E_INVALIDARG;
  if (outSize < wire::kResponseHeaderSize) return CAM_TRANSPORT_E_INSUFFICIENT_BUFFER;
  request.hasDataOut = command.nextPhase == static_cast<uint32_t>(wire::NextPhase::kWrite);
  if (request.hasDataOut) {
    const wire::Reader<> data = wire::CommandData(commandBytes);
    request.dataOut = data.Bytes(0, data.size()).data();
    request.dataOutSize = data.size();
  }
  // The data-in phase lands after the answer's header, which is written once it is known.
  static_assert(kDataInHeadroom == wire::kResponseHeaderSize);
  wire::Writer<> response(out, outSize);
  Answer answer;
  answer.buffer = out;
  answer.dataInCapacity = outSize - wire::kResponseHeaderSize;

  request.transactionId = nextTransaction_;
  nextTransaction_ = wire::NextTransaction(nextTransaction_);
  if (HRESULT hr = Transact(request, answer, deadline); FAILED(hr)) return hr;
  if (answer.dataInBytes > answer.dataInCapacity) return CAM_TRANSPORT_E_INSUFFICIENT_BUFFER;

  wire::EscapeAnswer header;
  header.code = answer.code;
  header.sessionId = wire::kSessionId;
  header.transactionId = answer.transactionId;
  for (uint32_t i = 0; i < kMaxParams; ++i) header.params[i] = answer.params[i];
  wire::EncodeAnswer(response, header);
  *actual = wire::kResponseHeaderSize + static_cast<uint32_t>(answer.dataInBytes);
  return S_OK;
}

HRESULT Session::ReadEvent(CamEvent& event, Deadline deadline, Deadline replyDeadline) {
  if (HRESULT hr = broken_.load(); hr != S_OK) return hr;
  if (TakeEvent(event)) return S_OK;
  if (HRESULT hr = framing_.ReadEvents(events_, deadline, replyDeadline); FAILED(hr))
    return Failed(hr);
  return events_.Pop(event) ? S_OK : S_FALSE;
}

}  // namespace camtransport
