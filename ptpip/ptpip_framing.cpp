// The PTP/IP protocol on the host's side. Every packet's length is checked against what
// its type can hold before its payload is read; only data pieces are longer than a few
// hundred bytes, and they go straight into the caller's response buffer (what does not
// fit is read into a small scratch buffer and dropped). Every loop looks at the clock on
// every pass, so a camera that sends without pause (events, probes, data) cannot hold a
// call past its deadline. The events are read in bulk from their connection, by the
// event reader; an operation reads them on its way only when no reader is on them (so a
// camera that probes the event connection is answered), and never waits for one.
#include "ptpip/ptpip_framing.h"

#include <algorithm>

#include "ptpip/packet.h"

namespace camptpip {
namespace {

// The data phase an Operation Request announces.
constexpr uint32_t kDataPhaseNoneOrIn = 1;
constexpr uint32_t kDataPhaseOut = 2;
constexpr uint32_t kProtocolVersion = 0x00010000;
// Packets handled in one look at what has arrived between operations; more wait for the
// next call.
constexpr int kPacketsPerLook = 4 * CAM_EVENT_QUEUE_CAPACITY;

bool Passed(Channels& channels, Deadline deadline) { return channels.Now() >= deadline; }

}  // namespace

HRESULT PtpIpFraming::ReadHeader(Channel channel, uint32_t& length, uint32_t& type,
                                 Deadline deadline, bool arrivedOnly) {
  uint8_t header[kHeaderSize];
  size_t got = 0;
  if (arrivedOnly)
    if (HRESULT hr = channels_.ReceiveSome(channel, header, sizeof header, got, channels_.Now());
        hr != S_OK)
      return hr;
  // A header begun: the rest is on its way.
  wire::Writer<> rest(header);
  if (got < sizeof header)
    if (HRESULT hr = channels_.Receive(channel, rest.Sub(got, sizeof header - got).data(),
                                       sizeof header - got, deadline);
        FAILED(hr))
      return hr;
  Reader r(header);
  length = r.U32();
  type = r.U32();
  return length < kHeaderSize ? CAMPTPIP_E_PROTOCOL : S_OK;
}

HRESULT PtpIpFraming::SendProbeResponse(Channel channel, Deadline deadline) {
  uint8_t packet[kHeaderSize];
  Writer w(packet);
  Begin(w, kProbeResponse);
  return channels_.Send(channel, packet, Finish(w), deadline);
}

// ---------------------------------------------------------------------------------
// Connecting

// Waits for the Ack of type `ack` on `channel` (or Init Fail), answering probes meanwhile;
// its payload (at most kMaxSmallPayload bytes) into `payload`.
HRESULT PtpIpFraming::AwaitAck(Channel channel, uint32_t ack, Deadline deadline, uint8_t* payload,
                          uint32_t& size) {
  for (;;) {
    if (Passed(channels_, deadline)) return CAMPTPIP_E_TIMEOUT;
    uint32_t length = 0, type = 0;
    if (HRESULT hr = ReadHeader(channel, length, type, deadline); FAILED(hr)) return hr;
    size = length - kHeaderSize;
    if ((type == kProbeRequest || type == kProbeResponse) && size == 0) {
      if (type == kProbeResponse) continue;
      if (HRESULT hr = SendProbeResponse(channel, deadline); FAILED(hr)) return hr;
      continue;
    }
    if (type == kInitFail && size == kInitFailPayload) return CAMPTPIP_E_INIT_FAIL;
    if (type != ack || size > kMaxSmallPayload) return CAMPTPIP_E_PROTOCOL;
    return channels_.Receive(channel, payload, size, deadline);
  }
}

HRESULT PtpIpFraming::Handshake(const Identity& host, Deadline deadline) {
  // The name goes with its NUL: one without a NUL in its units is refused before connecting.
  const size_t nameUnits =
      static_cast<size_t>(std::find(host.name, host.name + CAMPTPIP_MAX_NAME_UNITS, 0) - host.name);
  if (nameUnits == CAMPTPIP_MAX_NAME_UNITS) return E_INVALIDARG;
  if (HRESULT hr = channels_.Open(Channel::kCommand, deadline); FAILED(hr)) return hr;
  uint8_t packet[kHeaderSize + kMaxSmallPayload];
  {
    Writer w(packet);
    Begin(w, kInitCommandRequest);
    w.Bytes(host.guid, sizeof host.guid);
    for (size_t i = 0; i <= nameUnits; ++i) w.U16(host.name[i]);
    w.U32(kProtocolVersion);
    if (HRESULT hr = channels_.Send(Channel::kCommand, packet, Finish(w), deadline); FAILED(hr))
      return hr;
  }
  // The event connection's TCP connect goes on while the camera answers.
  channels_.Prepare(Channel::kEvent);
  uint32_t size = 0;
  if (HRESULT hr = AwaitAck(Channel::kCommand, kInitCommandAck, deadline, packet, size); FAILED(hr))
    return hr;
  {
    // Connection number, GUID, the friendly name (UTF-16 units up to a NUL), version.
    if (size < kInitAckMin) return CAMPTPIP_E_PROTOCOL;
    Reader r(packet, size);
    connectionNumber_ = r.U32();
    r.Copy(camera_.guid);
    size_t units = 0;
    for (uint16_t unit = 1; unit != 0;) {
      unit = r.U16();
      if (!r.ok() || units == CAMPTPIP_MAX_NAME_UNITS) return CAMPTPIP_E_PROTOCOL;
      camera_.name[units++] = unit;
    }
    camera_.version = r.U32();  // the last field: nothing may follow
    if (!r.ok() || r.left() != 0 || (camera_.version >> 16) != 1) return CAMPTPIP_E_PROTOCOL;
  }

  if (HRESULT hr = channels_.Open(Channel::kEvent, deadline); FAILED(hr)) return hr;
  {
    Writer w(packet);
    Begin(w, kInitEventRequest);
    w.U32(connectionNumber_);
    if (HRESULT hr = channels_.Send(Channel::kEvent, packet, Finish(w), deadline); FAILED(hr))
      return hr;
  }
  if (HRESULT hr = AwaitAck(Channel::kEvent, kInitEventAck, deadline, packet, size); FAILED(hr))
    return hr;
  return size == 0 ? S_OK : CAMPTPIP_E_PROTOCOL;
}

// ---------------------------------------------------------------------------------
// Between operations

HRESULT PtpIpFraming::CheckIdle(EventSink& events, Deadline deadline) {
  // A look, not a wait, of one call a pass: while the events are this framing's to read, a
  // zero-time wait on both connections; while a reader is on them (it takes them), a read
  // of what has arrived on the command connection alone.
  bool watch = std::unique_lock<std::mutex>(eventSide_, std::try_to_lock).owns_lock();
  for (int i = 0; i < kPacketsPerLook; ++i) {
    if (Passed(channels_, deadline)) return CAMPTPIP_E_TIMEOUT;
    uint32_t length = 0, type = 0;
    if (watch && events.room() > 0) {
      Channel ready;
      const HRESULT hr = channels_.Wait(true, true, channels_.Now(), ready);
      if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
      if (ready == Channel::kEvent) {
        if (HRESULT got = ServeEvents(events, deadline, watch); FAILED(got)) return got;
        continue;
      }
      if (HRESULT got = ReadHeader(Channel::kCommand, length, type, deadline); FAILED(got))
        return got;
    } else if (HRESULT hr = ReadHeader(Channel::kCommand, length, type, deadline, true); hr != S_OK) {
      return FAILED(hr) ? hr : S_OK;
    }
    // On the command connection between operations only probes belong.
    if (length != kHeaderSize || (type != kProbeRequest && type != kProbeResponse))
      return CAMPTPIP_E_PROTOCOL;
    if (type == kProbeRequest)
      if (HRESULT got = SendProbeResponse(Channel::kCommand, deadline); FAILED(got)) return got;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------
// One operation

HRESULT PtpIpFraming::Send(const Request& request, Deadline deadline) {
  // End Data carries the whole data phase, its length in 32 bits: one too long for it is
  // refused before anything goes out, so the connection stays in step.
  const uint64_t endLength = kHeaderSize + kDataFixed + static_cast<uint64_t>(request.dataOutSize);
  if (request.hasDataOut && endLength > UINT32_MAX) return E_INVALIDARG;
  // Each packet in a send of its own: a peer (or a capture) then finds one packet per
  // TCP segment. The SDK's data phases (at most 255 bytes) go with End Data's head.
  uint8_t packet[kHeaderSize + kDataFixed + 1024];
  Writer w(packet);
  Begin(w, kOperationRequest);
  w.U32(request.hasDataOut ? kDataPhaseOut : kDataPhaseNoneOrIn)
      .U16(request.code)
      .U32(request.transactionId);
  for (uint32_t i = 0; i < request.numParams && i < kMaxParams; ++i) w.U32(request.params[i]);
  if (HRESULT hr = channels_.Send(Channel::kCommand, packet, Finish(w), deadline); FAILED(hr))
    return hr;
  if (!request.hasDataOut) return S_OK;

  Writer start(packet);
  Begin(start, kStartData);
  start.U32(request.transactionId).U64(request.dataOutSize);
  if (HRESULT hr = channels_.Send(Channel::kCommand, packet, Finish(start), deadline); FAILED(hr))
    return hr;
  Writer end(packet);
  end.U32(static_cast<uint32_t>(endLength)).U32(kEndData).U32(request.transactionId);
  const bool together = request.dataOutSize <= sizeof packet - end.offset();
  if (together) end.Bytes(request.dataOut, request.dataOutSize);
  if (HRESULT hr = channels_.Send(Channel::kCommand, packet, end.offset(), deadline); FAILED(hr) || together)
    return hr;
  return channels_.Send(Channel::kCommand, request.dataOut, request.dataOutSize, deadline);
}

// A data piece: into the response buffer while it has room, the rest read and dropped.
HRESULT PtpIpFraming::ReadPiece(size_t n, Answer& answer, Deadline deadline) {
  if (answer.dataInBytes < answer.dataInCapacity) {
    const size_t into = std::min<uint64_t>(n, answer.dataInCapacity - answer.dataInBytes);
    uint8_t* at = answer.DataIn().Sub(answer.dataInBytes, into).data();
    if (HRESULT hr = channels_.Receive(Channel::kCommand, at, into, deadline); FAILED(hr))
      return hr;
    answer.dataInBytes += into;
    n -= into;
  }
  uint8_t scratch[4096];
  while (n > 0) {
    const size_t piece = std::min(n, sizeof scratch);
    if (HRESULT hr = channels_.Receive(Channel::kCommand, scratch, piece, deadline); FAILED(hr))
      return hr;
    answer.dataInBytes += piece;
    n -= piece;
  }
  return S_OK;
}

HRESULT PtpIpFraming::Receive(const Request& request, Answer& answer, EventSink& events,
                         Deadline deadline) {
  bool watch = true;
  enum { kBefore, kInData, kAfterData } phase = kBefore;
  uint64_t total = 0;
  uint8_t payload[kMaxSmallPayload];
  // The packets of an answer mostly arrive together: after one, the next header is read
  // at once when it has begun to arrive, and only one that has not costs a wait.
  bool behindOne = false;
  for (;;) {
    if (Passed(channels_, deadline)) return CAMPTPIP_E_TIMEOUT;
    uint32_t length = 0, type = 0;
    HRESULT read = S_FALSE;
    if (behindOne)
      if (read = ReadHeader(Channel::kCommand, length, type, deadline, true); FAILED(read))
        return read;
    if (read == S_FALSE) {
      Channel ready;
      if (HRESULT hr = channels_.Wait(true, watch && events.room() > 0, deadline, ready); FAILED(hr))
        return hr;
      else if (hr == S_FALSE) return CAMPTPIP_E_TIMEOUT;
      if (ready == Channel::kEvent) {
        behindOne = false;
        if (HRESULT hr = ServeEvents(events, deadline, watch); FAILED(hr)) return hr;
        continue;
      }
      if (HRESULT hr = ReadHeader(Channel::kCommand, length, type, deadline); FAILED(hr)) return hr;
    }
    behindOne = true;
    const uint32_t size = length - kHeaderSize;
    uint32_t id = 0;
    switch (type) {
      case kProbeRequest:
      case kProbeResponse:
        if (size != 0) return CAMPTPIP_E_PROTOCOL;
        if (type == kProbeRequest)
          if (HRESULT hr = SendProbeResponse(Channel::kCommand, deadline); FAILED(hr)) return hr;
        break;
      case kStartData: {
        if (phase != kBefore || size != kStartDataPayload) return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = channels_.Receive(Channel::kCommand, payload, size, deadline); FAILED(hr))
          return hr;
        Reader start(payload, size);
        id = start.U32();
        total = start.U64();
        if (id != request.transactionId || total > CAMPTPIP_MAX_DATA_BYTES)
          return CAMPTPIP_E_PROTOCOL;
        phase = kInData;
        break;
      }
      case kData:
      case kEndData: {
        if (phase != kInData || size < kDataFixed) return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = channels_.Receive(Channel::kCommand, payload, kDataFixed, deadline);
            FAILED(hr))
          return hr;
        id = Reader(payload, kDataFixed).U32(0);
        const uint64_t piece = size - kDataFixed;
        if (id != request.transactionId || piece > total - answer.dataInBytes)
          return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = ReadPiece(piece, answer, deadline); FAILED(hr)) return hr;
        if (type == kEndData) {
          if (answer.dataInBytes != total) return CAMPTPIP_E_PROTOCOL;
          phase = kAfterData;
        }
        break;
      }
      case kOperationResponse: {
        if (phase == kInData || size < kResponseFixed || size > kResponseMax ||
            (size - kResponseFixed) % 4 != 0)
          return CAMPTPIP_E_PROTOCOL;
        if (HRESULT hr = channels_.Receive(Channel::kCommand, payload, size, deadline); FAILED(hr))
          return hr;
        Reader r(payload, size);
        answer.code = r.U16();
        answer.transactionId = r.U32();
        if (answer.transactionId != request.transactionId) return CAMPTPIP_E_PROTOCOL;
        answer.numParams = (size - kResponseFixed) / 4;
        for (uint32_t i = 0; i < answer.numParams; ++i) answer.params[i] = r.U32();
        return S_OK;
      }
      default:
        return CAMPTPIP_E_PROTOCOL;
    }
  }
}

// ---------------------------------------------------------------------------------
// The event channel

HRESULT PtpIpFraming::TakeEvents(EventSink& events, Deadline replyDeadline, bool& pushed) {
  const Reader r(eventBytes_, eventsEnd_);
  // Only this framing pushes, and readers only take: the room can but grow meanwhile.
  CamEvent taken[CAM_EVENT_QUEUE_CAPACITY];
  const uint32_t room = std::min<uint32_t>(events.room(), CAM_EVENT_QUEUE_CAPACITY);
  uint32_t count = 0;
  HRESULT hr = S_OK;
  while (count < room) {
    if (!r.Has(eventsAt_, kHeaderSize)) break;  // not here yet
    Reader header = r.At(eventsAt_);
    const uint32_t length = header.U32(), type = header.U32();
    // The header alone says whether the packet belongs here.
    const uint32_t size = length - kHeaderSize;
    const bool probe = (type == kProbeRequest || type == kProbeResponse) && length == kHeaderSize;
    const bool event = type == kEvent && length >= kHeaderSize + kEventFixed &&
                       size <= kEventMax && (size - kEventFixed) % 4 == 0;
    if (!probe && !event) {
      hr = CAMPTPIP_E_PROTOCOL;
      break;
    }
    if (length > eventsEnd_ - eventsAt_) break;  // the rest is still to come
    Reader body = r.Sub(eventsAt_ + kHeaderSize, size);
    eventsAt_ += length;
    if (probe) {
      if (type == kProbeRequest && FAILED(hr = SendProbeResponse(Channel::kEvent, replyDeadline)))
        break;
      continue;
    }
    CamEvent& e = taken[count++];
    e = {};
    e.code = body.U16();
    e.transactionId = body.U32();
    e.numParams = (size - kEventFixed) / 4;
    for (uint32_t i = 0; i < e.numParams; ++i) e.params[i] = body.U32();
  }
  // What came before a failure is the host's all the same.
  if (count > 0) events.Push(taken, count), pushed = true;
  return hr;
}

HRESULT PtpIpFraming::ServeEvents(EventSink& events, Deadline deadline, bool& watch) {
  std::unique_lock<std::mutex> side(eventSide_, std::try_to_lock);
  if (!side.owns_lock()) {
    watch = false;  // a reader is on them: they are its to take, for this operation
    return S_OK;
  }
  const HRESULT hr = ReadEventsHeld(events, channels_.Now(), deadline);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT PtpIpFraming::ReadEvents(EventSink& events, Deadline deadline, Deadline replyDeadline) {
  std::lock_guard<std::mutex> side(eventSide_);  // an operation holds it for one look at most
  return ReadEventsHeld(events, deadline, replyDeadline);
}

HRESULT PtpIpFraming::ReadEventsHeld(EventSink& events, Deadline deadline, Deadline replyDeadline) {
  bool pushed = false;
  for (bool first = true;; first = false) {
    if (HRESULT hr = TakeEvents(events, replyDeadline, pushed); FAILED(hr)) return hr;
    // What the queue has no room for stays here and with the connection: flow control.
    // Once the deadline has passed, one read takes what has arrived.
    if (pushed || events.room() == 0 || (!first && Passed(channels_, deadline))) break;
    // A packet begun moves to the front, the rest of the buffer takes what has come.
    wire::Writer<> buffer(eventBytes_);
    buffer.Move(0, eventsAt_, eventsEnd_ - eventsAt_);
    eventsEnd_ -= eventsAt_;
    eventsAt_ = 0;
    const uint64_t room = sizeof eventBytes_ - eventsEnd_;
    size_t got = 0;
    const HRESULT hr =
        channels_.ReceiveSome(Channel::kEvent, buffer.Sub(eventsEnd_, room).data(), room, got, deadline);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) break;
    eventsEnd_ += got;
  }
  return pushed ? S_OK : S_FALSE;
}

}  // namespace camptpip
