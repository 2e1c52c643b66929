// The two connections (Channels) over TCP connections (BSD sockets; Winsock on Windows). Sockets are
// non-blocking; every wait is bounded by its deadline.
#pragma once

#include <cstdint>
#include <string>

#include "ptpip/channels.h"

namespace camptpip {

class SocketChannels final : public Channels {
 public:
  SocketChannels(std::string host, uint16_t port);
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
  std::string host_;
  uint16_t port_;
  bool started_ = false;  // Winsock started
  intptr_t sockets_[2];   // command, event; -1 when closed
  intptr_t pending_ = -1; // the event connection under way (Prepare), until Open
  Address* address_ = nullptr;  // the address the command connection reached
};

}  // namespace camptpip
