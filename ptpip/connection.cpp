// The PTP/IP protocol on the host's side. Every packet's length is checked against what
// its type can hold before its payload is read; only data pieces are longer than a few
// hundred bytes, and they go straight into the caller's response buffer (what does not
// fit is read into a small scratch buffer and dropped).
#include "connection.h"

#include <algorithm>

#include "packet.h"

namespace camptpip {
namespace {

constexpr uint16_t kOpenSession = 0x1002;
constexpr uint16_t kCloseSession = 0x1003;
constexpr uint16_t kResponseOk = 0x2001;
// Sending nothing and expecting data share this value, so the request never says whether data will
// come back; ReceiveAnswer must accept an answer with or without a data phase.
constexpr uint32_t kPhaseNoDataOrIn = 1;
constexpr uint32_t kPhaseDataOut = 2;
constexpr uint32_t kNextPhaseWrite = 4;  // PTP_VENDOR_DATA_IN.NextPhase of a write
constexpr uint32_t kProtocolVersion = 0x00010000;
// Packets handled in one look at the event channel between operations; more wait for
// the next call.
constexpr int kEventsPerService = 4 * CAMPTPIP_EVENT_QUEUE_CAPACITY;

// This host, as it introduces itself.
constexpr uint8_t kGuid[16] = {0x63, 0x61, 0x6D, 0x73, 0x64, 0x6B, 0x2D, 0x70,
                               0x74, 0x70, 0x69, 0x70, 0x00, 0x00, 0x00, 0x04};
constexpr char kName[] = "camsdk";

// After one of these the two ends can no longer be matched up: a timeout in mid-packet, for
// example, leaves its remaining bytes to be taken for the next header. Failed passes other
// failures on without marking the connection.
bool IsConnectionFailure(HRESULT hr) {
  return hr == CAMPTPIP_E_PROTOCOL || hr == CAMPTPIP_E_CLOSED || hr == CAMPTPIP_E_TIMEOUT;
}

}  // namespace

// A ring: first_ is the oldest event and count_ how many follow from it. When full, the oldest
// gives up its slot, so Push always succeeds and the reader loses old events rather than new ones.
void EventQueue::Push(const CamPtpIpEvent& event) {
  if (count_ == CAMPTPIP_EVENT_QUEUE_CAPACITY) {
    first_ = (first_ + 1) % CAMPTPIP_EVENT_QUEUE_CAPACITY;
    --count_;
    ++dropped_;
  }
  // The slot after the newest, wrapped: with a capacity of 4, first_ 3 and count_ 2 the event goes
  // to (3 + 2) % 4 = 1.
  events_[(first_ + count_++) % CAMPTPIP_EVENT_QUEUE_CAPACITY] = event;
}

// False when the queue is empty, and `event` is then left as it was.
bool EventQueue::Pop(CamPtpIpEvent& event) {
  if (count_ == 0) return false;
  event = events_[first_];
  first_ = (first_ + 1) % CAMPTPIP_EVENT_QUEUE_CAPACITY;
  --count_;
  return true;
}

// The first connection failure sticks: later ones do not replace it, and Escape and ReadEvent
// return it without touching the wire again.
HRESULT Connection::Failed(HRESULT hr) {
  if (IsConnectionFailure(hr) && broken_ == S_OK) broken_ = hr;
  return hr;
}

HRESULT Connection::ReadHeader(Channel channel, uint32_t& length, uint32_t& type,
                               Deadline deadline) {
  uint8_t header[kHeaderSize];
  if (HRESULT hr = wire_.Receive(channel, header, sizeof header, deadline); FAILED(hr)) return hr;
  Reader r(header, sizeof header);
  r.U32(0, length);
  r.U32(4, type);
  // The length counts the header itself. Refusing less than 8 here is what lets callers subtract
  // kHeaderSize without wrapping to a huge payload size.
  return length < kHeaderSize ? CAMPTPIP_E_PROTOCOL : S_OK;
}

// There is no bound here: the caller must have checked `payload` against the size of `into` first.
HRESULT Connection::ReadSmall(Channel channel, uint32_t payload, uint8_t* into, Deadline deadline) {
  return wire_.Receive(channel, into, payload, deadline);
}

HRESULT Connection::SendProbeResponse(Channel channel, Deadline deadline) {
  uint8_t packet[kHeaderSize];
  Writer w(packet, sizeof packet);
  Begin(w, kProbeResponse);
  return wire_.Send(channel, packet, Finish(packet, w), deadline);
}

// ---------------------------------------------------------------------------------
// Connecting

HRESULT Connection::Handshake(Deadline deadline) {
  if (HRESULT hr = wire_.Open(Channel::kCommand, deadline); FAILED(hr)) return hr;
  uint8_t packet[kHeaderSize + kMaxSmallPayload];
  {
    Writer w(packet, sizeof packet);
    Begin(w, kInitCommandRequest);
    w.Bytes(kGuid, sizeof kGuid);
    for (const char* c = kName; ; ++c) {
      // Each character is widened to a 16-bit unit, and the loop ends only after the NUL is
      // written. Six letters and the NUL make 14 bytes, so the payload is 16 + 14 + 4 = 34 and the
      // packet 42. The cast keeps a signed char from being sign-extended.
      w.U16(static_cast<uint8_t>(*c));
      if (*c == '\0') break;
    }
    w.U32(kProtocolVersion);
    if (HRESULT hr = wire_.Send(Channel::kCommand, packet, Finish(packet, w), deadline); FAILED(hr))
      return hr;
  }
  // The Ack (or Init Fail); Probe Requests may come first.
  for (;;) {
    uint32_t length = 0, type = 0;
    if (HRESULT hr = ReadHeader(Channel::kCommand, length, type, deadline); FAILED(hr)) return hr;
    const uint32_t payload = length - kHeaderSize;
    if (type == kProbeRequest && payload == 0) {
      if (HRESULT hr = SendProbeResponse(Channel::kCommand, deadline); FAILED(hr)) return hr;
      continue;
    }
    if (type == kInitFail && payload == kInitFailPayload) return CAMPTPIP_E_INIT_FAIL;
    // The upper bound is also the room in `packet` after its header part, so the read below cannot
    // overrun it.
    if (type != kInitCommandAck || payload < kInitAckMin || payload > kMaxSmallPayload)
      return CAMPTPIP_E_PROTOCOL;
    if (HRESULT hr = ReadSmall(Channel::kCommand, payload, packet, deadline); FAILED(hr)) return hr;
    Reader r(packet, payload);
    r.U32(0, connectionNumber_);
    // The friendly name: UTF-16 units from offset 20 up to a NUL, then the version.
    size_t at = 20;
    // `unit` starts at 1 only to enter the loop. The step also runs after the NUL, so `at` ends
    // just past it: a three-letter name has its NUL at 26 and leaves `at` at 28.
    for (uint16_t unit = 1; unit != 0; at += 2)
      if (!r.U16(at, unit)) return CAMPTPIP_E_PROTOCOL;
    uint32_t version = 0;
    // The version must end the payload exactly. The shortest Ack has its NUL at 20 and its version
    // at 22, which gives 26, kInitAckMin. Only the upper half of the version has to match; any
    // lower half is accepted.
    if (at + 4 != payload || !r.U32(at, version) || (version >> 16) != 1) return CAMPTPIP_E_PROTOCOL;
    break;
  }

  // The event channel can only be opened now: its request carries the connection number that the
  // command channel's Ack has just supplied.
  if (HRESULT hr = wire_.Open(Channel::kEvent, deadline); FAILED(hr)) return hr;
  {
    Writer w(packet, sizeof packet);
    Begin(w, kInitEventRequest);
    w.U32(connectionNumber_);
    if (HRESULT hr = wire_.Send(Channel::kEvent, packet, Finish(packet, w), deadline); FAILED(hr))
      return hr;
  }
  for (;;) {
    uint32_t length = 0, type = 0;
    if (HRESULT hr = ReadHeader(Channel::kEvent, length, type, deadline); FAILED(hr)) return hr;
    const uint32_t payload = length - kHeaderSize;
    if (type == kProbeRequest && payload == 0) {
      if (HRESULT hr = SendProbeResponse(Channel::kEvent, deadline); FAILED(hr)) return hr;
      continue;
    }
    if (type == kInitFail && payload == kInitFailPayload) return CAMPTPIP_E_INIT_FAIL;
    // An Ack here is only a header, so nothing is left unread and the next read on this channel
    // starts at a packet.
    if (type != kInitEventAck || payload != 0) return CAMPTPIP_E_PROTOCOL;
    return S_OK;
  }
}

HRESULT Connection::Open(Deadline deadline) {
  if (HRESULT hr = Handshake(deadline); FAILED(hr)) return Failed(hr);
  Operation open;
  open.code = kOpenSession;
  open.params[0] = kSessionId;
  open.numParams = 1;
  Result result;
  // OpenSession goes out with transaction ID 0, outside the sequence that Escape counts from 1.
  if (HRESULT hr = Transact(open, 0, result, deadline); FAILED(hr)) return Failed(hr);
  // A well-formed refusal becomes a failing HRESULT with the response code in its low bits: 0x2002
  // gives 0xA0002002. It does not mark the connection broken, since the answer was read whole.
  if (result.code != kResponseOk)
    return static_cast<HRESULT>(0xA0000000u | result.code);
  nextTransaction_ = 1;
  return S_OK;
}

void Connection::Close(uint32_t timeoutMs) {
  if (broken_ != S_OK) return;
  Operation close;
  close.code = kCloseSession;
  Result result;
  // Failed is called for its side effect alone: a failure in closing still marks the connection
  // broken.
  Failed(Transact(close, nextTransaction_, result, After(timeoutMs)));
}

// ---------------------------------------------------------------------------------
// One operation

HRESULT Connection::SendRequest(const Operation& op, uint32_t transactionId, Deadline deadline) {
  // Each packet in a send of its own: a peer (or a capture) then finds one packet per
  // TCP segment. The SDK's data phases (at most 255 bytes) go with End Data's head.
  uint8_t packet[kHeaderSize + kDataFixed + 1024];
  Writer w(packet, sizeof packet);
  Begin(w, kOperationRequest);
  w.U32(op.hasDataOut ? kPhaseDataOut : kPhaseNoDataOrIn).U16(op.code).U32(transactionId);
  for (uint32_t i = 0; i < op.numParams; ++i) w.U32(op.params[i]);
  if (HRESULT hr = wire_.Send(Channel::kCommand, packet, Finish(packet, w), deadline); FAILED(hr))
    return hr;
  if (!op.hasDataOut) return S_OK;

  Writer start(packet, sizeof packet);
  Begin(start, kStartData);
  start.U32(transactionId).U64(op.dataOutSize);
  if (HRESULT hr = wire_.Send(Channel::kCommand, packet, Finish(packet, start), deadline); FAILED(hr))
    return hr;
  // End Data carries the whole data phase.
  const uint64_t endLength = kHeaderSize + kDataFixed + static_cast<uint64_t>(op.dataOutSize);
  if (endLength > UINT32_MAX) return E_INVALIDARG;
  Writer end(packet, sizeof packet);
  // Begin and Finish do not serve here: Finish would patch in only the bytes held in `packet`,
  // while the data may follow in a send of its own.
  end.U32(endLength).U32(kEndData).U32(transactionId);
  // The head takes 12 bytes, which leaves 1024. So 1024 bytes of data go out in one send of 1036,
  // and 1025 bytes go as 12 and then 1025.
  const bool together = op.dataOutSize <= sizeof packet - end.size();
  if (together) end.Bytes(op.dataOut, op.dataOutSize);
  if (HRESULT hr = wire_.Send(Channel::kCommand, packet, end.size(), deadline); FAILED(hr) || together)
    return hr;
  return wire_.Send(Channel::kCommand, op.dataOut, op.dataOutSize, deadline);
}

// A data piece: into the response buffer while it has room, the rest read and dropped.
HRESULT Connection::ReadPiece(size_t n, const Operation& op, Result& result, Deadline deadline) {
  if (result.dataIn < op.dataInCapacity) {
    // With a capacity of 100, 90 bytes already in and a piece of 30, 10 go to the caller and 20 to
    // scratch. dataIn ends at 120, and that excess over the capacity is how Escape learns the
    // buffer was too small.
    const size_t into = std::min<uint64_t>(n, op.dataInCapacity - result.dataIn);
    if (HRESULT hr = wire_.Receive(Channel::kCommand, op.dataIn + result.dataIn, into, deadline);
        FAILED(hr))
      return hr;
    result.dataIn += into;
    n -= into;
  }
  uint8_t scratch[4096];
  // The excess has to be read off the stream, or its bytes would be taken for the next packet's
  // header.
  while (n > 0) {
    const size_t piece = std::min(n, sizeof scratch);
    if (HRESULT hr = wire_.Receive(Channel::kCommand, scratch, piece, deadline); FAILED(hr)) return hr;
    result.dataIn += piece;
    n -= piece;
  }
  return S_OK;
}

HRESULT Connection::ReceiveAnswer(const Operation& op, uint32_t transactionId, Result& result,
                                  Deadline deadline) {
  // Start Data moves kBefore to kInData and End Data moves that to kAfterData. A response is
  // accepted in the first or last phase, so a data phase can be absent but not left half done or
  // started twice.
  enum { kBefore, kInData, kAfterData } phase = kBefore;
  uint64_t total = 0;
  uint8_t payload[kMaxSmallPayload];
  for (;;) {
    // Waiting on both channels before each header lets events and event-channel probes be handled
    // during a long operation.
    if (HRESULT hr = WaitForCommand(deadline); FAILED(hr)) return hr;
    uint32_t length = 0, type = 0;
    if (HRESULT hr = ReadHeader(Channel::kCommand, length, type, deadline); FAILED(hr)) return hr;
    const uint32_t size = length - kHeaderSize;
    // The reader is set up before the payload arrives, so each case must call ReadSmall before
    // using it. A data packet can be longer than `payload`, hence the min.
    Reader r(payload, std::min<size_t>(size, sizeof payload));
    uint32_t id = 0;
    switch (type) {
      case kProbeRequest:
        if (size != 0) return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = SendProbeResponse(Channel::kCommand, deadline); FAILED(hr)) return hr;
        break;
      case kStartData:
        if (phase != kBefore || size != kStartDataPayload) return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = ReadSmall(Channel::kCommand, size, payload, deadline); FAILED(hr)) return hr;
        r.U32(0, id);
        r.U64(4, total);
        if (id != transactionId || total > CAMPTPIP_MAX_DATA_BYTES) return CAMPTPIP_E_PROTOCOL;
        phase = kInData;
        break;
      case kData:
      case kEndData: {
        if (phase != kInData || size < kDataFixed) return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = ReadSmall(Channel::kCommand, kDataFixed, payload, deadline); FAILED(hr))
          return hr;
        r.U32(0, id);
        const uint64_t piece = size - kDataFixed;
        // dataIn never passes `total`, so the subtraction cannot wrap. With a total of 1000 and
        // 600 received, a piece of 401 is refused here.
        if (id != transactionId || piece > total - result.dataIn) return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = ReadPiece(piece, op, result, deadline); FAILED(hr)) return hr;
        // End Data may carry a last piece, which has been read by now; the pieces must then add up
        // to exactly the announced total.
        if (type == kEndData) {
          if (result.dataIn != total) return CAMPTPIP_E_PROTOCOL;
          phase = kAfterData;
        }
        break;
      }
      case kOperationResponse: {
        if (phase == kInData || size < kResponseFixed || size > kResponseMax ||
            (size - kResponseFixed) % 4 != 0)
          return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = ReadSmall(Channel::kCommand, size, payload, deadline); FAILED(hr)) return hr;
        r.U16(0, result.code);
        r.U32(2, id);
        if (id != transactionId) return CAMPTPIP_E_PROTOCOL;
        // A size of 14 holds (14 - 6) / 4 = 2 parameters, at offsets 6 and 10. Those not sent stay
        // zero in `result`.
        for (uint32_t i = 0; i < (size - kResponseFixed) / 4; ++i) r.U32(6 + 4 * i, result.params[i]);
        result.transactionId = id;
        return S_OK;
      }
      default:
        return CAMPTPIP_E_PROTOCOL;
    }
  }
}

HRESULT Connection::Transact(const Operation& op, uint32_t transactionId, Result& result,
                             Deadline deadline) {
  if (HRESULT hr = SendRequest(op, transactionId, deadline); FAILED(hr)) return hr;
  return ReceiveAnswer(op, transactionId, result, deadline);
}

HRESULT Connection::Escape(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                           uint32_t outSize, uint32_t* actual, uint32_t timeoutMs) {
  if (code != kEscapePtpVendorCommand) return E_NOTIMPL;
  if (!in || inSize < kCommandHeader || !out || !actual) return E_INVALIDARG;
  *actual = 0;
  if (broken_ != S_OK) return broken_;

  // PTP_VENDOR_DATA_IN: OpCode, SessionId, TransactionId, Params[5], NumParams, NextPhase.
  Reader r(in, inSize);
  Operation op;
  uint32_t nextPhase = 0;
  r.U16(0, op.code);
  // The caller's SessionId and TransactionId, at offsets 2 to 9, are skipped: this connection
  // supplies its own.
  for (uint32_t i = 0; i < kMaxParams; ++i) r.U32(10 + 4 * i, op.params[i]);
  r.U32(30, op.numParams);
  r.U32(34, nextPhase);
  // SendRequest loops to numParams over the fixed array, so it must be bounded before anything is
  // sent.
  if (op.numParams > kMaxParams) return E_INVALIDARG;
  if (outSize < kResponseHeader) return CAMPTPIP_E_INSUFFICIENT_BUFFER;
  op.hasDataOut = nextPhase == kNextPhaseWrite;
  if (op.hasDataOut) {
    // Both data pointers lead straight into the caller's buffers, which must stay valid for the
    // whole call.
    op.dataOut = in + kCommandHeader;
    op.dataOutSize = inSize - kCommandHeader;
  }
  op.dataIn = out + kResponseHeader;
  op.dataInCapacity = outSize - kResponseHeader;

  // One deadline covers both the waiting events and the operation, so a slow event packet uses up
  // the operation's time.
  const Deadline deadline = After(timeoutMs);
  if (HRESULT hr = ServiceEvents(deadline); FAILED(hr)) return Failed(hr);
  const uint32_t transactionId = nextTransaction_;
  // IDs run from 1 to 0xFFFFFFFE and then start again at 1, so 0 and 0xFFFFFFFF are never given
  // out here. The ID is used up even when the operation fails.
  nextTransaction_ = nextTransaction_ >= 0xFFFFFFFEu ? 1 : nextTransaction_ + 1;
  Result result;
  if (HRESULT hr = Transact(op, transactionId, result, deadline); FAILED(hr)) return Failed(hr);
  // The answer has been read to its end, so the connection stays in sync and the caller can go on
  // with the next operation.
  if (result.dataIn > op.dataInCapacity) return CAMPTPIP_E_INSUFFICIENT_BUFFER;

  // PTP_VENDOR_DATA_OUT: ResponseCode, SessionId, TransactionId, Params[5].
  Writer w(out, kResponseHeader);
  // The header is written last, in front of data already in place: 2 + 4 + 4 + 5 * 4 = 30 bytes.
  w.U16(result.code).U32(kSessionId).U32(result.transactionId);
  for (uint32_t p : result.params) w.U32(p);
  *actual = kResponseHeader + static_cast<uint32_t>(result.dataIn);
  return S_OK;
}

// ---------------------------------------------------------------------------------
// The event channel

HRESULT Connection::ServiceEventPacket(Deadline deadline) {
  uint32_t length = 0, type = 0;
  if (HRESULT hr = ReadHeader(Channel::kEvent, length, type, deadline); FAILED(hr)) return hr;
  const uint32_t size = length - kHeaderSize;
  // Probes are handled here without queuing anything, so success does not mean that an event was
  // added.
  if ((type == kProbeRequest || type == kProbeResponse) && size == 0)
    return type == kProbeRequest ? SendProbeResponse(Channel::kEvent, deadline) : S_OK;
  if (type != kEvent || size < kEventFixed || size > kEventMax || (size - kEventFixed) % 4 != 0)
    return CAMPTPIP_E_PROTOCOL;
  uint8_t payload[kEventMax];
  if (HRESULT hr = ReadSmall(Channel::kEvent, size, payload, deadline); FAILED(hr)) return hr;
  Reader r(payload, size);
  CamPtpIpEvent event = {};
  r.U16(0, event.code);
  r.U32(2, event.transactionId);
  event.numParams = (size - kEventFixed) / 4;
  for (uint32_t i = 0; i < event.numParams; ++i) r.U32(6 + 4 * i, event.params[i]);
  events_.Push(event);
  return S_OK;
}

HRESULT Connection::ServiceEvents(Deadline deadline) {
  for (int i = 0; i < kEventsPerService; ++i) {
    Channel ready;
    // A deadline of now makes this a poll: S_FALSE means nothing is waiting. The caller's
    // `deadline` applies only to reading a packet that is there.
    if (wire_.Wait(false, Clock::now(), ready) == S_FALSE) return S_OK;
    if (HRESULT hr = ServiceEventPacket(deadline); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Connection::WaitForCommand(Deadline deadline) {
  for (;;) {
    Channel ready = Channel::kCommand;
    // No answer in time is a failure here, and one that breaks the connection: a late answer would
    // otherwise meet the next operation.
    if (HRESULT hr = wire_.Wait(true, deadline, ready); FAILED(hr)) return hr;
    else if (hr == S_FALSE) return CAMPTPIP_E_TIMEOUT;
    if (ready == Channel::kCommand) return S_OK;
    if (HRESULT hr = ServiceEventPacket(deadline); FAILED(hr)) return hr;
  }
}

HRESULT Connection::ReadEvent(CamPtpIpEvent& event, uint32_t timeoutMs, uint32_t packetTimeoutMs) {
  if (broken_ != S_OK) return broken_;
  // Packets already received are queued first, so that Pop returns the oldest event still held, in
  // order of arrival.
  if (HRESULT hr = ServiceEvents(After(packetTimeoutMs)); FAILED(hr)) return Failed(hr);
  if (events_.Pop(event)) return S_OK;
  // Set once outside the loop, so that probes, which bring no event, cannot lengthen the wait.
  // Running out returns S_FALSE and leaves the connection in sync.
  const Deadline deadline = After(timeoutMs);
  for (;;) {
    Channel ready;
    if (HRESULT hr = wire_.Wait(false, deadline, ready); FAILED(hr)) return Failed(hr);
    else if (hr == S_FALSE) return S_FALSE;
    if (HRESULT hr = ServiceEventPacket(After(packetTimeoutMs)); FAILED(hr)) return Failed(hr);
    if (events_.Pop(event)) return S_OK;
  }
}

}  // namespace camptpip
