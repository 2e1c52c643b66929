// The two connections of a transport as the protocol sees them: bytes sent and received
// before a deadline, on a clock of their own. Sockets carry them (socket_channels.cpp);
// the fuzz target feeds them from memory, with a clock its input drives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/framing.h"

namespace camptpip {

using camtransport::Clock;
using camtransport::Deadline;

enum class Channel { kCommand, kEvent };

class Channels {
 public:
  virtual ~Channels() = default;
  // The clock the deadlines are measured on.
  virtual Deadline Now() { return Clock::now(); }
  // Opens the channel's TCP connection (the command channel first).
  virtual HRESULT Open(Channel channel, Deadline deadline) = 0;
  // Begins to open the channel's connection, so that Open later finds it made or under
  // way: the handshake overlaps the event connection's TCP connect with the Init Command
  // exchange. Failures are left for Open to find.
  virtual void Prepare(Channel) {}
  // Sends all n bytes. CAMPTPIP_E_CLOSED; CAMPTPIP_E_TIMEOUT once the deadline has
  // passed, checked before every piece, however fast the peer takes them.
  virtual HRESULT Send(Channel channel, const uint8_t* data, size_t n, Deadline deadline) = 0;
  // Receives exactly n bytes. CAMPTPIP_E_CLOSED when the peer closes first;
  // CAMPTPIP_E_TIMEOUT once the deadline has passed, checked before every piece, however
  // fast the peer sends.
  virtual HRESULT Receive(Channel channel, uint8_t* data, size_t n, Deadline deadline) = 0;
  // Receives what has arrived on the channel, up to `capacity` (> 0) bytes (one read of
  // the socket), waiting until `deadline` for the first: S_OK with `got` > 0; S_FALSE at
  // the deadline (a deadline passed: only what has arrived); CAMPTPIP_E_CLOSED. This one
  // takes a byte at a time, for channels that know no better.
  virtual HRESULT ReceiveSome(Channel channel, uint8_t* data, size_t /*capacity*/, size_t& got,
                              Deadline deadline) {
    got = 0;
    Channel ready;
    const bool command = channel == Channel::kCommand;
    if (HRESULT hr = Wait(command, !command, deadline, ready); hr != S_OK) return hr;
    // The byte has arrived: its read owes the deadline nothing.
    if (HRESULT hr = Receive(channel, data, 1, Deadline::max()); FAILED(hr)) return hr;
    got = 1;
    return S_OK;
  }
  // Waits until the command channel (when `command`) or the event channel (when `event`)
  // has bytes to read: S_OK with `ready` set, the command channel first when both have;
  // S_FALSE at the deadline (a deadline passed: only what has arrived).
  virtual HRESULT Wait(bool command, bool event, Deadline deadline, Channel& ready) = 0;
  // Shuts both connections.
  virtual void Shut() = 0;
};

}  // namespace camptpip
