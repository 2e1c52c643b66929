// PTP/IP framing: the handshake on two TCP connections, and PTP operations and events as
// PTP/IP packets. It speaks through a Wire and keeps no socket of its own, so the fuzz
// target drives it from memory; the PTP session over it is the transports' shared one
// (transport/session.h).
#pragma once

#include <cstdint>

#include "camptpip.h"
#include "framing.h"
#include "wire.h"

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

class Framing final : public camtransport::Framing {
 public:
  explicit Framing(Wire& wire) : wire_(wire) {}

  // Init Command and Init Event, as `host`, before `deadline`. On S_OK camera() holds
  // the camera's identity and its connection number. E_INVALIDARG, before connecting, for
  // a host name without a NUL in its units.
  HRESULT Handshake(const Identity& host, Deadline deadline);
  const Identity& camera() const { return camera_; }
  uint32_t connectionNumber() const { return connectionNumber_; }

  Deadline Now() override { return wire_.Now(); }
  HRESULT CheckIdle(EventSink& events, Deadline deadline) override;
  // E_INVALIDARG, before anything is sent, for a data-out phase too long for End Data's
  // 32-bit length (more than 4 GiB - 12 bytes).
  HRESULT Send(const Request& request, Deadline deadline) override;
  HRESULT Receive(const Request& request, Answer& answer, EventSink& events,
                  Deadline deadline) override;
  HRESULT ReadEvents(EventSink& events, Deadline deadline, Deadline packetDeadline) override;

 private:
  HRESULT ReadHeader(Channel channel, uint32_t& length, uint32_t& type, Deadline deadline);
  HRESULT SendProbeResponse(Channel channel, Deadline deadline);
  // A packet on the event channel: an event (pushed, and `pushed` set), or a probe.
  HRESULT ReadEventPacket(EventSink& events, Deadline deadline, bool& pushed);
  HRESULT ReadPiece(size_t n, Answer& answer, Deadline deadline);
  HRESULT AwaitAck(Channel channel, uint32_t ack, Deadline deadline, uint8_t* payload,
                   uint32_t& size);

  Wire& wire_;
  Identity camera_;
  uint32_t connectionNumber_ = 0;
};

}  // namespace camptpip
