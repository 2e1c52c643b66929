// PTP/IP framing: the handshake on two TCP connections, and PTP operations and events as
// PTP/IP packets. It speaks through the two connections (Channels) and keeps no socket of its own, so the fuzz
// target drives it from memory; the PTP session over it is the transports' shared one
// (transport/session.h).
#pragma once

#include <cstdint>
#include <mutex>

#include "camptpip.h"
#include "ptpip/channels.h"
#include "transport/framing.h"

namespace camptpip {

using camtransport::Answer;
using camtransport::EventSink;
using camtransport::Request;

// How this host introduces itself in Init Command Request, and what the camera said of
// itself in its Init Command Ack.
struct Identity {
  uint8_t guid[16] = {};
  char16_t name[CAMPTPIP_MAX_NAME_UNITS] = {};  // NUL-terminated
  uint32_t version = 0;
};

class PtpIpFraming final : public camtransport::Framing {
 public:
  explicit PtpIpFraming(Channels& channels) : channels_(channels) {}

  // Init Command and Init Event, as `host`, before `deadline`. On S_OK camera() holds
  // the camera's identity and its connection number. E_INVALIDARG, before connecting, for
  // a host name without a NUL in its units.
  HRESULT Handshake(const Identity& host, Deadline deadline);
  const Identity& camera() const { return camera_; }
  uint32_t connectionNumber() const { return connectionNumber_; }

  Deadline Now() override { return channels_.Now(); }
  HRESULT CheckIdle(EventSink& events, Deadline deadline) override;
  // E_INVALIDARG, before anything is sent, for a data-out phase too long for End Data's
  // 32-bit length (more than 4 GiB - 12 bytes).
  HRESULT Send(const Request& request, Deadline deadline) override;
  HRESULT Receive(const Request& request, Answer& answer, EventSink& events,
                  Deadline deadline) override;
  HRESULT ReadEvents(EventSink& events, Deadline deadline, Deadline replyDeadline) override;

 private:
  // Reads a packet's header: S_OK; CAMPTPIP_E_PROTOCOL for a length shorter than a header.
  // With `arrivedOnly`, only one that has begun to arrive, without a wait for it: S_FALSE,
  // with nothing read, when nothing has.
  HRESULT ReadHeader(Channel channel, uint32_t& length, uint32_t& type, Deadline deadline,
                     bool arrivedOnly = false);
  HRESULT SendProbeResponse(Channel channel, Deadline deadline);
  // The whole packets of eventBytes_, while the queue has room: events pushed (and
  // `pushed` set), probes answered; a packet that does not belong there breaks it.
  HRESULT TakeEvents(EventSink& events, Deadline replyDeadline, bool& pushed);
  // ReadEvents with eventSide_ held.
  HRESULT ReadEventsHeld(EventSink& events, Deadline deadline, Deadline replyDeadline);
  // What has arrived on the event connection, read during an operation (which has come
  // there by `deadline`), unless a reader is on it: then `watch` is cleared, and the
  // operation looks there no more.
  HRESULT ServeEvents(EventSink& events, Deadline deadline, bool& watch);
  HRESULT ReadPiece(size_t n, Answer& answer, Deadline deadline);
  HRESULT AwaitAck(Channel channel, uint32_t ack, Deadline deadline, uint8_t* payload,
                   uint32_t& size);

  Channels& channels_;
  Identity camera_;
  uint32_t connectionNumber_ = 0;
  // What the event connection brought and the queue has not taken yet, from eventsAt_
  // to eventsEnd_: each read of the socket takes as much as fits (a packet begun waits
  // at the front for its rest).
  // eventSide_ guards them and the event connection's reads and sends.
  static constexpr size_t kEventBuffer = 64 * 1024;
  std::mutex eventSide_;
  uint8_t eventBytes_[kEventBuffer];
  size_t eventsAt_ = 0, eventsEnd_ = 0;
};

}  // namespace camptpip
