// The sockets first: Winsock must come before <windows.h>, which camsdk.h includes.
#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "ptpip_link.h"

namespace camsim {
namespace {

#if defined(_WIN32)
using Native = SOCKET;
void CloseNative(Native s) { closesocket(s); }
int WaitIn(Native s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Seconds and microseconds: 50 ms becomes {0, 50000}.
  timeval tv = {ms / 1000, (ms % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &tv);
}
constexpr int kNoSignal = 0;
#else
using Native = int;
void CloseNative(Native s) { close(s); }
int WaitIn(Native s, int ms) {
  pollfd fd = {s, POLLIN, 0};
  return poll(&fd, 1, ms);
}
// Sending to a connection the peer has closed then returns an error instead of raising SIGPIPE,
// which by default ends the process.
constexpr int kNoSignal = MSG_NOSIGNAL;
#endif

constexpr int kSlice = 50;  // ms between looks at the stop switch

}  // namespace

SocketsInUse::SocketsInUse() {
#if defined(_WIN32)
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
}
SocketsInUse::~SocketsInUse() {
#if defined(_WIN32)
  WSACleanup();
#endif
}

Link& Link::operator=(Link&& other) noexcept {
  // Moving a link onto itself must not close its socket. Otherwise the old socket is closed first,
  // and the source is left with -1 so that two links never hold the same one.
  if (this != &other) {
    Close();
    socket_ = other.socket_;
    other.socket_ = -1;
  }
  return *this;
}

void Link::Close() {
  if (socket_ == -1) return;
  CloseNative(static_cast<Native>(socket_));
  socket_ = -1;
}

// A timeout (0) and a failed wait (-1) both count as not readable.
bool Link::Readable(int ms) { return open() && WaitIn(static_cast<Native>(socket_), ms) > 0; }

bool Link::Read(uint8_t* data, size_t n, const std::atomic<bool>& stop, int ms) {
  int waited = 0;
  while (n > 0) {
    if (stop) return false;
    if (!Readable(kSlice)) {
      // Only slices in a row without a byte add up: with ms = 120 the third empty one (150) ends
      // the read.
      if ((waited += kSlice) >= ms) return false;
      continue;
    }
    const auto got = recv(static_cast<Native>(socket_), reinterpret_cast<char*>(data),
                          static_cast<int>(n > 65536 ? 65536 : n), 0);
    // The peer's close also makes the socket readable, and recv then gives 0. On false, data may
    // already hold part of the n bytes.
    if (got <= 0) return false;
    data += got;
    n -= static_cast<size_t>(got);
    waited = 0;
  }
  return true;
}

bool Link::Write(const uint8_t* data, size_t n) {
  while (n > 0) {
    // send may take less than it is offered, so the loop goes on from where it stopped; the cap
    // keeps the count within int.
    const auto sent = send(static_cast<Native>(socket_), reinterpret_cast<const char*>(data),
                           static_cast<int>(n > (1 << 30) ? (1 << 30) : n), kNoSignal);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

bool Link::Listen(const std::string& address, uint16_t port, Link& out, uint16_t& bound,
                  std::string& error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The numeric flags rule out a name lookup, so a host name fails here instead of waiting on a
  // resolver.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    error = "not a numeric address: " + address;
    return false;
  }
  const Native s = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  Link listening(static_cast<intptr_t>(s));
#if defined(_WIN32)
  if (s == INVALID_SOCKET) listening.socket_ = -1;
#endif
  const bool ok = listening.open() && bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
                  listen(s, 4) == 0;
  // bind was the last to need the address, so it is freed before success and failure part.
  freeaddrinfo(found);
  if (!ok) {
    error = "cannot listen on " + address + " port " + service;
    return false;
  }
  sockaddr_storage local = {};
  socklen_t size = sizeof local;
  // With port 0 the system picks the port, so it is read back from the socket; the family tells
  // which address layout holds it.
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &size);
  bound = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  out = std::move(listening);
  return true;
}

bool Link::Accept(Link& out, int ms) {
  if (!Readable(ms)) return false;
  const Native s = accept(static_cast<Native>(socket_), nullptr, nullptr);
#if defined(_WIN32)
  if (s == INVALID_SOCKET) return false;
#else
  if (s < 0) return false;
#endif
  int on = 1;
  // Turns off Nagle's algorithm, so a small packet does not wait for earlier data to be
  // acknowledged.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  out = Link(static_cast<intptr_t>(s));
  return true;
}

}  // namespace camsim
