// The camera's side of a TCP connection, for its PTP/IP responder: blocking reads and
// writes that give up when the responder is told to stop or the time runs out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace camsim {

class Link {
 public:
  Link() = default;
  explicit Link(intptr_t socket) : socket_(socket) {}
  ~Link() { Close(); }
  Link(Link&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }
  Link& operator=(Link&& other) noexcept;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  bool open() const { return socket_ != -1; }
  void Close();

  // All n bytes, or false (closed, an error, stopped, or `ms` passed with no byte).
  bool Read(uint8_t* data, size_t n, const std::atomic<bool>& stop, int ms);
  bool Write(const uint8_t* data, size_t n);
  // True when bytes (or the peer's close) wait to be read within `ms`.
  bool Readable(int ms);

  // A listening socket on address:port (port 0: any free one); false with a reason.
  static bool Listen(const std::string& address, uint16_t port, Link& out, uint16_t& bound,
                     std::string& error);
  // The next connection to a listening socket, waiting at most `ms`.
  bool Accept(Link& out, int ms);

 private:
  intptr_t socket_ = -1;
};

// Starts and ends the platform's sockets (Winsock) for as long as it lives.
class SocketsInUse {
 public:
  SocketsInUse();
  ~SocketsInUse();
  SocketsInUse(const SocketsInUse&) = delete;
  SocketsInUse& operator=(const SocketsInUse&) = delete;
};

}  // namespace camsim
