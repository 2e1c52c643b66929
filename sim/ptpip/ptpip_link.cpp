// The sockets first: Winsock must come before <windows.h>, which camsdk.h includes.
#include <cstring>
#include <mutex>
#include <string>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "sim/ptpip/ptpip_link.h"
#include "sim/ptpip/system_reason.h"

namespace camsim {
namespace {

#if defined(_WIN32)
using Native = SOCKET;
void CloseNative(Native s) { closesocket(s); }
int WaitIn(Native s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv = {ms / 1000, (ms % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &tv);
}
constexpr int kNoSignal = 0;
constexpr int kInvalidArgument = WSAEINVAL;
int SocketError() { return WSAGetLastError(); }
bool IsValid(Native s) { return s != INVALID_SOCKET; }
// No other socket may bind the address while this one listens, not even one that asks to
// share it (SO_REUSEADDR); once it and the connections it accepted are closed the
// address is free again (at once under Wine; Windows documents that it may be held while
// an accepted connection has not finished closing).
constexpr int kAddressOption = SO_EXCLUSIVEADDRUSE;
#else
using Native = int;
void CloseNative(Native s) { close(s); }
int WaitIn(Native s, int ms) {
  pollfd fd = {s, POLLIN, 0};
  return poll(&fd, 1, ms);
}
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kInvalidArgument = EINVAL;
int SocketError() { return errno; }
bool IsValid(Native s) { return s >= 0; }
// The address of a closed listener is free at once, although connections it accepted
// linger in TIME_WAIT; two listening sockets still cannot share it.
constexpr int kAddressOption = SO_REUSEADDR;
#endif

void SetOption(Native s, int level, int name, int value) {
  setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// getaddrinfo for a numeric address and port; null when it is not one.
addrinfo* Numeric(const std::string& address, uint16_t port, bool passive) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return nullptr;
  return found;
}

constexpr int kSlice = 50;  // ms between looks at the stop switch

}  // namespace

#if defined(_WIN32)
// Wine's Winsock loses count when threads start and end it at the same moment (its
// sockets then fail with WSANOTINITIALISED), so this process's starts and ends take turns.
std::mutex& WinsockTurns() {
  static std::mutex turns;
  return turns;
}
#endif

SocketsInUse::SocketsInUse() {
#if defined(_WIN32)
  std::lock_guard<std::mutex> turn(WinsockTurns());
  WSADATA data;
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
}
SocketsInUse::~SocketsInUse() {
#if defined(_WIN32)
  std::lock_guard<std::mutex> turn(WinsockTurns());
  if (started_) WSACleanup();
#endif
}

Link& Link::operator=(Link&& other) noexcept {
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

bool Link::Readable(int ms) { return open() && WaitIn(static_cast<Native>(socket_), ms) > 0; }

long Link::ReceiveSome(uint8_t* data, size_t n) {
  const auto got = recv(static_cast<Native>(socket_), reinterpret_cast<char*>(data),
                        static_cast<int>(n > 65536 ? 65536 : n), 0);
  return got < 0 ? -1 : static_cast<long>(got);
}

void Link::WaitAny(Link* const* links, size_t count, int ms, bool* ready) {
  constexpr size_t kMost = 64;
  if (count > kMost) count = kMost;
  for (size_t i = 0; i < count; ++i) ready[i] = false;
#if defined(_WIN32)
  fd_set set;
  FD_ZERO(&set);
  for (size_t i = 0; i < count; ++i)
    if (links[i]->open()) FD_SET(static_cast<Native>(links[i]->socket_), &set);
  timeval tv = {ms / 1000, (ms % 1000) * 1000};
  if (select(0, &set, nullptr, nullptr, &tv) <= 0) return;
  for (size_t i = 0; i < count; ++i)
    ready[i] = links[i]->open() && FD_ISSET(static_cast<Native>(links[i]->socket_), &set);
#else
  pollfd fds[kMost];
  for (size_t i = 0; i < count; ++i) fds[i] = {static_cast<Native>(links[i]->socket_), POLLIN, 0};
  if (poll(fds, static_cast<nfds_t>(count), ms) <= 0) return;
  for (size_t i = 0; i < count; ++i) ready[i] = links[i]->open() && fds[i].revents != 0;
#endif
}

bool Link::Read(uint8_t* data, size_t n, const std::atomic<bool>& stop, int ms) {
  int waited = 0;
  while (n > 0) {
    if (stop) return false;
#if !defined(_WIN32)
    // What has come already is taken without a wait; only an empty socket is waited on.
    const auto ready = recv(socket_, data, n, MSG_DONTWAIT);
    if (ready > 0) {
      data += ready;
      n -= static_cast<size_t>(ready);
      waited = 0;
      continue;
    }
    if (ready == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
#endif
    if (!Readable(kSlice)) {
      if ((waited += kSlice) >= ms) return false;
      continue;
    }
    const auto got = recv(static_cast<Native>(socket_), reinterpret_cast<char*>(data),
                          static_cast<int>(n > 65536 ? 65536 : n), 0);
    if (got <= 0) return false;
    data += got;
    n -= static_cast<size_t>(got);
    waited = 0;
  }
  return true;
}

bool Link::Write(const uint8_t* data, size_t n) {
  while (n > 0) {
    const auto sent = send(static_cast<Native>(socket_), reinterpret_cast<const char*>(data),
                           static_cast<int>(n > (1 << 30) ? (1 << 30) : n), kNoSignal);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

bool Link::Write(const uint8_t* head, size_t headSize, const uint8_t* data, size_t n) {
#if defined(_WIN32)
  constexpr size_t kTogether = 16 * 1024;
  if (headSize + n > kTogether) return Write(head, headSize) && Write(data, n);
  uint8_t both[kTogether];
  std::memcpy(both, head, headSize);
  if (n) std::memcpy(both + headSize, data, n);
  return Write(both, headSize + n);
#else
  // Both from where they lie, in one call: no copy, one segment when they are short.
  iovec parts[2] = {{const_cast<uint8_t*>(head), headSize}, {const_cast<uint8_t*>(data), n}};
  msghdr message = {};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  while (parts[0].iov_len + parts[1].iov_len > 0) {
    const ssize_t sent = sendmsg(socket_, &message, kNoSignal);
    if (sent <= 0) return false;
    size_t done = static_cast<size_t>(sent);
    for (iovec& part : parts) {
      const size_t taken = done < part.iov_len ? done : part.iov_len;
      part.iov_base = static_cast<uint8_t*>(part.iov_base) + taken;
      part.iov_len -= taken;
      done -= taken;
    }
    if (parts[0].iov_len == 0) message.msg_iov = parts + 1, message.msg_iovlen = 1;
  }
  return true;
#endif
}

bool Link::Listen(const std::string& address, uint16_t port, Link& out, uint16_t& bound,
                  std::string& error, int* code) {
  const auto fail = [&](int why, const std::string& reason) {
    error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + reason;
    if (code) *code = why;
    return false;
  };
  addrinfo* found = Numeric(address, port, true);
  if (!found) return fail(kInvalidArgument, "not a numeric address");
  const Native s = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  int why = IsValid(s) ? 0 : SocketError();
  Link listening(IsValid(s) ? static_cast<intptr_t>(s) : -1);
  if (listening.open()) {
    SetOption(s, SOL_SOCKET, kAddressOption, 1);
    if (bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 || listen(s, 16) != 0)
      why = SocketError();
  }
  freeaddrinfo(found);
  if (why != 0) return fail(why, SystemReason(why));
  sockaddr_storage local = {};
  socklen_t size = sizeof local;
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &size);
  bound = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  out = std::move(listening);
  return true;
}

bool Link::Accept(Link& out, int ms) {
  if (!Readable(ms)) return false;
  const Native s = accept(static_cast<Native>(socket_), nullptr, nullptr);
  if (!IsValid(s)) return false;
  SetOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
#if defined(_WIN32)
  SetOption(s, SOL_SOCKET, SO_SNDTIMEO, kWriteMs);
#else
  const timeval writeTime = {kWriteMs / 1000, (kWriteMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &writeTime, sizeof writeTime);
#endif
  out = Link(static_cast<intptr_t>(s));
  return true;
}

bool Link::Connect(const std::string& address, uint16_t port, Link& out) {
  addrinfo* found = Numeric(address, port, false);
  if (!found) return false;
  const Native s = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  Link connecting(IsValid(s) ? static_cast<intptr_t>(s) : -1);
  const bool ok = connecting.open() && connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  if (!ok) return false;
  SetOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
  out = std::move(connecting);
  return true;
}

}  // namespace camsim
