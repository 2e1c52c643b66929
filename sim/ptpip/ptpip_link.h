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
  // `head` and then `data` as one write: one TCP segment when they are short.
  bool Write(const uint8_t* head, size_t headSize, const uint8_t* data, size_t n);
  // True when bytes (or the peer's close) wait to be read within `ms`.
  bool Readable(int ms);
  // What one receive gives, at most n bytes: their count, 0 when the peer closed, -1 on
  // an error. Blocks until a byte comes; call it when Readable.
  long ReceiveSome(uint8_t* data, size_t n);
  // Waits at most `ms` until one of `links` (at most 64) is readable; sets ready[i] for
  // each that is.
  static void WaitAny(Link* const* links, size_t count, int ms, bool* ready);

  // A listening socket on address:port (port 0: any free one), the address reusable at
  // once after an earlier listener closed (on Windows no other socket may share it while
  // it listens). False with "cannot listen on ADDRESS port PORT: <the system's reason>"
  // in `error` and the system's error code in `*code` (EINVAL or WSAEINVAL for an
  // address that is not numeric).
  static bool Listen(const std::string& address, uint16_t port, Link& out, uint16_t& bound,
                     std::string& error, int* code = nullptr);
  // The next connection to a listening socket, waiting at most `ms`. A write to it that
  // cannot go out for kWriteMs fails.
  bool Accept(Link& out, int ms);
  static constexpr int kWriteMs = 5000;

  // The initiator's side, for tests and tools: a connection to address:port (numeric).
  static bool Connect(const std::string& address, uint16_t port, Link& out);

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

 private:
  [[maybe_unused]] bool started_ = false;
};

}  // namespace camsim
