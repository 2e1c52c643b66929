// A transport's connection, made and ended the same way on every transport: its road to
// the camera (two sockets, a claimed interface), the framing over the road, and the PTP
// session over the framing. Each speaks through the one before it, so they are made in
// that order and ended in the reverse one.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "transport/session.h"

namespace camtransport {

template <class Road, class RoadFraming>
struct Connection {
  std::unique_ptr<Road> road;
  std::unique_ptr<RoadFraming> framing;
  std::unique_ptr<Session> session;  // null while not connected

  Connection() = default;
  // The framing and a session (not yet opened) over `over`.
  explicit Connection(std::unique_ptr<Road> over)
      : road(std::move(over)),
        framing(std::make_unique<RoadFraming>(*road)),
        session(std::make_unique<Session>(*framing)) {}
  Connection(Connection&&) = default;
  // Takes `other`'s place: what was here ends first, in order.
  Connection& operator=(Connection&& other) {
    Reset();
    road = std::move(other.road);
    framing = std::move(other.framing);
    session = std::move(other.session);
    return *this;
  }
  ~Connection() { Reset(); }

  // A fresh session over the same framing, in place of the one there.
  void RenewSession() {
    session.reset();
    session = std::make_unique<Session>(*framing);
  }

  // CloseSession (when in sync, bounded by timeoutMs), then the framing and the road.
  void Close(uint32_t timeoutMs) {
    if (session) session->Close(timeoutMs);
    Reset();
  }

 private:
  void Reset() {
    session.reset();
    framing.reset();
    road.reset();
  }
};

}  // namespace camtransport
