// The two connections of a transport as the protocol sees them: bytes sent and received
// before a deadline. Sockets carry them (socket_wire.cpp); the fuzz target feeds them
// from memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "camsdk.h"

namespace camptpip {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline After(uint32_t milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

enum class Channel { kCommand, kEvent };

class Wire {
 public:
  virtual ~Wire() = default;
  // Opens the channel's TCP connection (the command channel first).
  virtual HRESULT Open(Channel channel, Deadline deadline) = 0;
  // Sends all n bytes. CAMPTPIP_E_CLOSED, CAMPTPIP_E_TIMEOUT.
  virtual HRESULT Send(Channel channel, const uint8_t* data, size_t n, Deadline deadline) = 0;
  // Receives exactly n bytes. CAMPTPIP_E_CLOSED when the peer closes first,
  // CAMPTPIP_E_TIMEOUT at the deadline.
  virtual HRESULT Receive(Channel channel, uint8_t* data, size_t n, Deadline deadline) = 0;
  // Waits until the event channel (and, when `command`, the command channel) has bytes
  // to read: S_OK with `ready` set (the event channel first), S_FALSE at the deadline.
  virtual HRESULT Wait(bool command, Deadline deadline, Channel& ready) = 0;
  // Shuts both connections.
  virtual void Shut() = 0;
};

}  // namespace camptpip
