// The two connections (Channels) over TCP connections (BSD sockets; Winsock on Windows). Sockets are
// non-blocking; every wait is bounded by its deadline.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ptpip/channels.h"

namespace camptpip {

// A host's request that the operations give up, from any thread: a flag, and a loopback
// UDP socket connected to itself that every wait of the command connection also waits
// on, so that raising the flag ends a wait at once (the same on Winsock, where select
// takes sockets only). Without its socket (none could be made) waits look at the flag
// every kSliceMs instead.
class Wake {
 public:
  static constexpr int kSliceMs = 20;
  Wake();
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;

  // Raises the flag (and wakes every wait) or lowers it.
  void Set(bool raised);
  bool raised() const { return raised_.load(); }
  // The socket the waits watch; -1 when there is none.
  intptr_t socket() const { return socket_; }
  // Takes what the socket holds, so that a later wait blocks again.
  void Drain();

 private:
  std::atomic<bool> raised_{false};
  bool started_ = false;  // Winsock started
  intptr_t socket_ = -1;
};

class SocketChannels final : public Channels {
 public:
  // `wake` (which outlives the channels) ends the command connection's waits when
  // raised: they return CAMPTPIP_E_CANCELLED. Null: nothing does.
  SocketChannels(std::string host, uint16_t port, Wake* wake = nullptr);
  ~SocketChannels() override;
  SocketChannels(const SocketChannels&) = delete;
  SocketChannels& operator=(const SocketChannels&) = delete;

  HRESULT Open(Channel channel, Deadline deadline) override;
  void Prepare(Channel channel) override;
  HRESULT Send(Channel channel, const uint8_t* data, size_t n, Deadline deadline) override;
  HRESULT Receive(Channel channel, uint8_t* data, size_t n, Deadline deadline) override;
  HRESULT ReceiveSome(Channel channel, uint8_t* data, size_t capacity, size_t& got,
                      Deadline deadline) override;
  HRESULT Wait(bool command, bool event, Deadline deadline, Channel& ready) override;
  void Shut() override;

 private:
  struct Address;
  // The wake a wait on `channel` watches: the command connection's only (events are read
  // beside operations, and a cancel is the operations').
  Wake* WakeOf(Channel channel) const { return channel == Channel::kCommand ? wake_ : nullptr; }
  std::string host_;
  uint16_t port_;
  Wake* wake_;
  bool started_ = false;  // Winsock started
  intptr_t sockets_[2];   // command, event; -1 when closed
  intptr_t pending_ = -1; // the event connection under way (Prepare), until Open
  Address* address_ = nullptr;  // the address the command connection reached
};

}  // namespace camptpip
