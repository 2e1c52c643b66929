// Plain loopback TCP for the benchmarks' baselines: a socket without Nagle's delay, the
// address 127.0.0.1:port, listening and connecting there, and reads and writes of
// exactly n bytes (false when the connection ends first).
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace camsdk_bench_tcp {

inline int Socket() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return s;
}

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A socket listening on 127.0.0.1 at any free port, which goes into `port`.
inline int Listen(int backlog, uint16_t& port) {
  const int s = Socket();
  sockaddr_in a = Loopback(0);
  socklen_t size = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    close(s);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(a.sin_port);
  return s;
}

// A connection to 127.0.0.1:port, or -1.
inline int Connect(uint16_t port) {
  const int s = Socket();
  const sockaddr_in a = Loopback(port);
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

inline bool ReadAll(int s, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t got = recv(s, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

inline bool WriteAll(int s, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t sent = send(s, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace camsdk_bench_tcp
