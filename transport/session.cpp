// One operation through the escape: the request read from PTP_VENDOR_DATA_IN, a
// transaction ID of the session's own, the exchange through the framing within the
// operation's deadline, and the answer written into PTP_VENDOR_DATA_OUT.
#include "session.h"

#include "bytes.h"

namespace camtransport {
namespace {

constexpr uint16_t kOpenSession = 0x1002;
constexpr uint16_t kCloseSession = 0x1003;

bool IsConnectionFailure(HRESULT hr) {
  return hr == CAM_TRANSPORT_E_PROTOCOL || hr == CAM_TRANSPORT_E_CLOSED ||
         hr == CAM_TRANSPORT_E_TIMEOUT;
}

// Transaction IDs run from 1 to 0xFFFFFFFE and start again at 1 (0 is OpenSession's,
// 0xFFFFFFFF is reserved).
uint32_t NextAfter(uint32_t id) { return id >= 0xFFFFFFFEu ? 1 : id + 1; }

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
  open.code = kOpenSession;
  open.transactionId = 0;
  open.params[0] = kSessionId;
  open.numParams = 1;
  Answer answer;
  if (HRESULT hr = Transact(open, answer, deadline); FAILED(hr)) return hr;
  if (answer.code != CAM_RESPONSE_OK) return CAM_DEVICE_RESULT(answer.code);
  nextTransaction_ = 1;
  return S_OK;
}

void Session::Close(uint32_t timeoutMs) {
  if (broken_ != S_OK) return;
  Request close;
  close.code = kCloseSession;
  close.transactionId = nextTransaction_;
  nextTransaction_ = NextAfter(nextTransaction_);
  Answer answer;
  Transact(close, answer, After(timeoutMs));
}

HRESULT Session::Escape(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                        uint32_t outSize, uint32_t* actual, Deadline deadline) {
  if (code != CAM_ESCAPE_PTP_VENDOR_COMMAND) return E_NOTIMPL;
  if (!in || inSize < CAM_COMMAND_HEADER_SIZE || !out || !actual) return E_INVALIDARG;
  *actual = 0;
  if (HRESULT hr = broken_.load(); hr != S_OK) return hr;

  const Reader command(in, inSize);
  Request request;
  uint32_t nextPhase = 0;
  command.U16(CAM_COMMAND_OPCODE_AT, request.code);
  for (uint32_t i = 0; i < kMaxParams; ++i)
    command.U32(CAM_COMMAND_PARAMS_AT + 4 * i, request.params[i]);
  command.U32(CAM_COMMAND_NUM_PARAMS_AT, request.numParams);
  command.U32(CAM_COMMAND_NEXT_PHASE_AT, nextPhase);
  if (request.numParams > kMaxParams) return E_INVALIDARG;
  if (outSize < CAM_RESPONSE_HEADER_SIZE) return CAM_TRANSPORT_E_INSUFFICIENT_BUFFER;
  request.hasDataOut = nextPhase == CAM_NEXT_PHASE_WRITE;
  if (request.hasDataOut) {
    request.dataOut = in + CAM_COMMAND_HEADER_SIZE;
    request.dataOutSize = inSize - CAM_COMMAND_HEADER_SIZE;
  }
  Answer answer;
  answer.dataIn = out + CAM_RESPONSE_HEADER_SIZE;
  answer.dataInCapacity = outSize - CAM_RESPONSE_HEADER_SIZE;

  request.transactionId = nextTransaction_;
  nextTransaction_ = NextAfter(nextTransaction_);
  if (HRESULT hr = Transact(request, answer, deadline); FAILED(hr)) return hr;
  if (answer.dataInBytes > answer.dataInCapacity) return CAM_TRANSPORT_E_INSUFFICIENT_BUFFER;

  Writer header(out, CAM_RESPONSE_HEADER_SIZE);
  header.U16(answer.code).U32(kSessionId).U32(answer.transactionId);
  for (uint32_t p : answer.params) header.U32(p);
  *actual = CAM_RESPONSE_HEADER_SIZE + static_cast<uint32_t>(answer.dataInBytes);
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
