// The host's side of the containers. Every read lands inside the caller's buffer (the
// data-in phase, its header in the answer's headroom) or inside scratch_, in whole
// packets; a container's length is checked against its type and against the bytes its
// transfers brought before anything of it is used.
#include "usb/container_framing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "wire/cursor.h"
#include "wire/ptp.h"

namespace camusb {
namespace {

using camtransport::Answer;
using camtransport::Deadline;
using camtransport::Request;
using Reader = wire::Reader<>;
using View = wire::View<>;
using Writer = wire::Writer<>;

constexpr uint32_t kMaxParamsBytes = 4 * wire::kMaxParams;
constexpr size_t kMaxEventContainer = kContainerHeader + 4 * wire::kMaxEventParams;

struct Header {
  uint32_t length = 0;
  uint16_t type = 0, code = 0;
  uint32_t transactionId = 0;
};

// The header at the front of `r`, which holds at least kContainerHeader bytes; the
// cursor is left after it, on the parameters or the data.
Header ParseHeader(Reader& r) {
  Header h;
  h.length = r.U32();
  h.type = r.U16();
  h.code = r.U16();
  h.transactionId = r.U32();
  return h;
}

// A command or response: 0 to 5 parameters after the header.
bool ParamsFit(uint32_t length) {
  return length >= kContainerHeader && length <= kContainerHeader + kMaxParamsBytes &&
         (length - kContainerHeader) % 4 == 0;
}

// When the transfers of an operation due at `deadline` end: kRecoveryMs before it (a
// quarter of what is left, when that is less), which the recovery may take.
Deadline TransfersEnd(Deadline now, Deadline deadline) {
  if (deadline <= now) return deadline;
  return deadline - std::min<camtransport::Clock::duration>((deadline - now) / 4,
                                                            std::chrono::milliseconds(kRecoveryMs));
}

}  // namespace

HRESULT ContainerFraming::Interrupt(const uint8_t* data, size_t n) {
  if (n == 0) return S_OK;  // a zero-length packet carries no event
  if (!events_ || events_->room() == 0) return S_FALSE;  // left with the camera
  if (n < kContainerHeader || n > kMaxEventContainer) return CAM_TRANSPORT_E_PROTOCOL;
  Reader r(data, n);
  const Header h = ParseHeader(r);
  if (h.length != n || h.type != kEventContainer || (n - kContainerHeader) % 4 != 0)
    return CAM_TRANSPORT_E_PROTOCOL;
  CamEvent event = {};
  event.code = h.code;
  event.transactionId = h.transactionId;
  event.numParams = static_cast<uint32_t>((n - kContainerHeader) / 4);
  for (uint32_t i = 0; i < event.numParams; ++i) event.params[i] = r.U32();
  events_->Push(event);
  return S_OK;
}

HRESULT ContainerFraming::CheckIdle(camtransport::EventSink&, Deadline) {
  // Bulk-in cannot be looked at without a read; the events are the event reader's.
  return S_OK;
}

// The event reader's, beside the operations: it touches nothing of theirs.
HRESULT ContainerFraming::ReadEvents(camtransport::EventSink& events, Deadline deadline, Deadline) {
  // An event is one interrupt transfer: it has arrived whole or not at all.
  events_ = &events;
  return pipes_.AwaitInterrupts(*this, deadline);
}

HRESULT ContainerFraming::Send(const Request& request, Deadline deadline) {
  const Deadline end = TransfersEnd(pipes_.Now(), deadline);
  uint8_t command[kContainerHeader + kMaxParamsBytes];
  const uint32_t n = std::min(request.numParams, wire::kMaxParams);
  Writer w(command);
  w.U32(kContainerHeader + 4 * n).U16(kCommandContainer).U16(request.code).U32(request.transactionId);
  for (uint32_t i = 0; i < n; ++i) w.U32(request.params[i]);
  if (HRESULT hr = Write(nullptr, command, w.offset(), end, deadline); FAILED(hr)) return hr;
  if (!request.hasDataOut) return S_OK;

  // The data-out phase: one container, one transfer, header and data together.
  const uint64_t length = kContainerHeader + uint64_t{request.dataOutSize};
  if (length > UINT32_MAX) return E_INVALIDARG;
  std::vector<uint8_t> data(static_cast<size_t>(length));
  Writer d(data.data(), data.size());
  d.U32(static_cast<uint32_t>(length)).U16(kDataContainer).U16(request.code).U32(request.transactionId);
  d.Bytes(request.dataOut, request.dataOutSize);
  if (HRESULT hr = Write(&request, data.data(), data.size(), end, deadline); FAILED(hr)) return hr;
  return length % pipes_.packetSize() == 0 ? Write(&request, nullptr, 0, end, deadline) : S_OK;
}

// A camera that halts bulk-out refuses what it is sent: the halts are cleared, and the
// connection, whose transaction was cut, is broken. One that stops taking a transaction's
// data is asked to cancel it; one that never took the command (`taken` null) has nothing
// to cancel, and is sent nothing more.
HRESULT ContainerFraming::Write(const Request* taken, const uint8_t* data, size_t n, Deadline end,
                                Deadline deadline) {
  const HRESULT hr = pipes_.Write(data, n, end);
  if (hr == CAM_TRANSPORT_E_TIMEOUT && taken) return AfterTimeout(*taken, deadline);
  if (hr != kStalled) return hr;
  pipes_.ClearHalts(deadline);
  return CAM_TRANSPORT_E_PROTOCOL;
}

HRESULT ContainerFraming::Read(uint8_t* into, size_t capacity, size_t& got, Deadline end) {
  return pipes_.Read(into, capacity, got, end);
}

// What one read into `room` bytes asks for: whole packets, at most one transfer's worth.
size_t ContainerFraming::Capacity(size_t room) const {
  const size_t packet = pipes_.packetSize();
  const size_t most = std::min(room, pipes_.maxTransfer());
  return most - most % packet;
}

// The rest of a data container after its first transfer: straight into the caller's
// buffer while whole packets fit there (a phase longer than one transfer), else through
// scratch_, the part that fits copied and the rest dropped. A transfer that ends before
// the container does, or brings more, breaks it.
HRESULT ContainerFraming::ReadPayload(Answer& answer, uint64_t total, uint64_t received,
                                      Deadline end) {
  while (received < total) {
    const uint64_t room = received < answer.dataInCapacity ? answer.dataInCapacity - received : 0;
    const bool direct = room >= pipes_.packetSize();
    const size_t capacity = Capacity(direct ? static_cast<size_t>(std::min<uint64_t>(room, SIZE_MAX))
                                            : sizeof scratch_);
    uint8_t* into = direct ? answer.DataIn().Sub(received, capacity).data() : scratch_;
    size_t got = 0;
    if (HRESULT hr = Read(into, capacity, got, end); FAILED(hr)) return hr;
    if (got > total - received) return CAM_TRANSPORT_E_PROTOCOL;  // over-long
    if (!direct && room > 0)
      answer.DataIn().Copy(received, Reader(scratch_, got), 0, std::min<uint64_t>(got, room));
    received += got;
    if (received < total && got < capacity) return CAM_TRANSPORT_E_PROTOCOL;  // ended short
  }
  return S_OK;
}

HRESULT ContainerFraming::Receive(const Request& request, Answer& answer,
                                  camtransport::EventSink&, Deadline deadline) {
  answer.dataInBytes = 0;
  const Deadline end = TransfersEnd(pipes_.Now(), deadline);
  // A container's first transfer goes to the headroom before dataIn when whole packets
  // fit from there (a data container's payload then lands on dataIn), else to scratch_.
  const size_t direct = answer.buffer ? kContainerHeader + answer.dataInCapacity : 0;
  static_assert(camtransport::kDataInHeadroom >= kContainerHeader);
  const Writer inPlaceRoom = answer.Buffer().Sub(camtransport::kDataInHeadroom - kContainerHeader, direct);
  Writer dataIn = answer.DataIn();
  bool hadData = false;
  for (;;) {
    const bool inPlace = !hadData && direct >= pipes_.packetSize();  // a response after data: scratch_
    uint8_t* into = inPlace ? inPlaceRoom.data() : scratch_;
    const size_t capacity = Capacity(inPlace ? direct : sizeof scratch_);
    // A response (up to 32 bytes) read in place reaches past the headroom into dataIn:
    // what it covers there is put back unless it turns out to be data.
    uint8_t saved[kMaxParamsBytes];
    const size_t covered = inPlace ? std::min<size_t>(sizeof saved, answer.dataInCapacity) : 0;
    if (covered) dataIn.Reader().Copy(0, covered, saved);
    size_t got = 0;
    HRESULT hr = Read(into, capacity, got, end);
    Reader container(into, got);
    const Header h = got >= kContainerHeader ? ParseHeader(container) : Header{};
    const size_t data = h.type == kDataContainer && !hadData && !request.hasDataOut && h.code == request.code
                            ? got - kContainerHeader : 0;
    uint8_t small[kContainerHeader + kMaxParamsBytes];
    if (covered > data) {
      if (got <= sizeof small) {
        Writer(small).Copy(0, Reader(into, got), 0, got);
        into = small;
      }
      dataIn.Copy(data, Reader(saved, covered), data, covered - data);
    }
    if (FAILED(hr)) return Recover(hr, request, answer, deadline);
    if (got == 0) continue;  // the zero-length packet after a container
    if (got < kContainerHeader) return CAM_TRANSPORT_E_PROTOCOL;
    if (h.transactionId != request.transactionId || h.length < kContainerHeader)
      return CAM_TRANSPORT_E_PROTOCOL;

    if (h.type == kResponseContainer) {
      if (!ParamsFit(h.length) || got != h.length) return CAM_TRANSPORT_E_PROTOCOL;
      Reader r = View(into, got).At(kContainerHeader);  // `into` may have moved to `small`
      answer.code = h.code;
      answer.transactionId = h.transactionId;
      answer.numParams = (h.length - kContainerHeader) / 4;
      for (uint32_t i = 0; i < answer.numParams; ++i) answer.params[i] = r.U32();
      return S_OK;
    }
    // The data-in phase: once, for the operation asked, never beside a data-out phase.
    if (h.type != kDataContainer || hadData || request.hasDataOut || h.code != request.code)
      return CAM_TRANSPORT_E_PROTOCOL;
    const uint64_t total = h.length - uint64_t{kContainerHeader};
    if (total > wire::kMaxDataIn || got - kContainerHeader > total) return CAM_TRANSPORT_E_PROTOCOL;
    const uint64_t first = got - kContainerHeader;
    if (!inPlace && answer.dataInCapacity > 0)
      dataIn.Copy(0, Reader(scratch_, got), kContainerHeader, std::min<uint64_t>(first, answer.dataInCapacity));
    if (first < total && got < capacity) return CAM_TRANSPORT_E_PROTOCOL;  // ended short
    hadData = true;
    answer.dataInBytes = total;
    if (HRESULT payload = ReadPayload(answer, total, first, end); FAILED(payload))
      return Recover(payload, request, answer, deadline);
  }
}

// A read that failed: a stall or a timeout is recovered from; anything else is the result.
HRESULT ContainerFraming::Recover(HRESULT hr, const Request& request, Answer& answer, Deadline deadline) {
  if (hr == kStalled) return AfterStall(request, answer, deadline);
  if (hr == CAM_TRANSPORT_E_TIMEOUT) return AfterTimeout(request, deadline);
  return hr;
}

// A halted bulk endpoint: the camera refused the operation. The halts are cleared and
// the camera's status answers the operation (a status of OK after a stall is an error
// all the same); the connection stays in sync. A camera that cannot say breaks it: a
// refused request is CAM_TRANSPORT_E_PROTOCOL, no answer CAM_TRANSPORT_E_TIMEOUT.
HRESULT ContainerFraming::AfterStall(const Request& request, Answer& answer, Deadline deadline) {
  uint16_t status = 0;
  HRESULT hr = pipes_.ClearHalts(Share(pipes_.Now(), deadline, 2));
  if (SUCCEEDED(hr)) hr = pipes_.GetDeviceStatus(status, deadline);
  if (FAILED(hr)) return hr == kStalled ? CAM_TRANSPORT_E_PROTOCOL : hr;
  answer.dataInBytes = 0;
  answer.code = status == wire::kResponseOk ? wire::kGeneralError : status;
  answer.transactionId = request.transactionId;
  answer.numParams = 0;
  return S_OK;
}

// No answer by the end of the transfers (the transfer has been cancelled): the camera is
// asked to cancel the transaction, and when its status is still not OK (or does not
// come) it is reset, each step with its share of the time left. The operation's result
// is CAM_TRANSPORT_E_TIMEOUT either way.
HRESULT ContainerFraming::AfterTimeout(const Request& request, Deadline deadline) {
  uint16_t status = 0;
  if (FAILED(pipes_.CancelRequest(request.transactionId, Share(pipes_.Now(), deadline, 3))) ||
      FAILED(pipes_.GetDeviceStatus(status, Share(pipes_.Now(), deadline, 2))) ||
      status != wire::kResponseOk) {
    pipes_.DeviceReset(deadline);
    sentReset_ = true;
  }
  return CAM_TRANSPORT_E_TIMEOUT;
}

}  // namespace camusb
