// The sockets first (socket_calls.h): Winsock must come before <windows.h>.
#include "ptpip/socket_calls.h"

#include <cstring>
#include <mutex>
#include <new>

#include "camptpip.h"
#include "ptpip/socket_channels.h"

namespace camptpip {
namespace {

#if defined(_WIN32)
bool WouldBlock() {
  const int e = WSAGetLastError();
  return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS || e == WSAEINTR;
}
constexpr int kSendFlags = 0;
#else
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == EINTR; }
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

// Milliseconds until the deadline, rounded up, 0 once it has passed.
int Remaining(Deadline deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// What WaitReady returns once the host's wake is raised.
constexpr int kCancelled = -3;

// Waits until one of `count` sockets is ready to read (or, with `write`, to write):
// its index, or -1 at the deadline, -2 on an error of the wait itself, kCancelled once
// `wake` (when not null) is raised. A byte on the wake's socket whose flag is down again
// (a raise since lowered) is taken and the wait goes on.
int WaitReady(const intptr_t* sockets, int count, bool write, Deadline deadline, Wake* wake) {
  for (;;) {
    if (wake && wake->raised()) return kCancelled;
    const bool watch = wake && wake->socket() != kClosed;
    int ms = Remaining(deadline);
    if (wake && !watch && ms > Wake::kSliceMs) ms = Wake::kSliceMs;  // look at the flag
#if defined(_WIN32)
    fd_set reads, writes, failed;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&failed);
    for (int i = 0; i < count; ++i) {
      FD_SET(Native(sockets[i]), write ? &writes : &reads);
      FD_SET(Native(sockets[i]), &failed);
    }
    if (watch) FD_SET(Native(wake->socket()), &reads);
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    const int n = select(0, &reads, &writes, &failed, &tv);
    if (n < 0) return -2;
    for (int i = 0; i < count; ++i)
      if (FD_ISSET(Native(sockets[i]), write ? &writes : &reads) ||
          FD_ISSET(Native(sockets[i]), &failed))
        return i;
    const bool woken = watch && FD_ISSET(Native(wake->socket()), &reads);
#else
    pollfd fds[3];
    for (int i = 0; i < count; ++i) fds[i] = {Native(sockets[i]), short(write ? POLLOUT : POLLIN), 0};
    if (watch) fds[count] = {Native(wake->socket()), POLLIN, 0};
    const int n = poll(fds, static_cast<nfds_t>(count + (watch ? 1 : 0)), ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -2;
    for (int i = 0; i < count; ++i)
      if (fds[i].revents != 0) return i;
    const bool woken = watch && fds[count].revents != 0;
#endif
    if (woken) {
      wake->Drain();
      continue;  // raised: the next pass says so; lowered again: wait on
    }
    if (ms == 0 || Clock::now() >= deadline) return -1;
  }
}

// Moves all n bytes through `io` (one send or one recv of up to `piece` bytes, `done`
// bytes in), waiting on the socket when it would block: the one loop of Send and
// Receive. Nothing moved (the peer closed) or a failure other than blocking: closed.
template <class Io>
HRESULT Whole(intptr_t s, Wake* wake, bool write, size_t n, Deadline deadline, Io io) {
  if (s == kClosed) return CAMPTPIP_E_CLOSED;
  size_t done = 0;
  while (done < n) {
    if (Clock::now() >= deadline) return CAMPTPIP_E_TIMEOUT;
    if (wake && wake->raised()) return CAMPTPIP_E_CANCELLED;
    const size_t left = n - done;
    const int piece = left > 0x40000000 ? 0x40000000 : static_cast<int>(left);
    const auto moved = io(done, piece);
    if (moved > 0) {
      done += static_cast<size_t>(moved);
      continue;
    }
    if (moved < 0 && WouldBlock()) {
      const int ready = WaitReady(&s, 1, write, deadline, wake);
      if (ready == kCancelled) return CAMPTPIP_E_CANCELLED;
      if (ready == -1) return CAMPTPIP_E_TIMEOUT;
      if (ready < 0) return CAMPTPIP_E_CLOSED;
      continue;
    }
    return CAMPTPIP_E_CLOSED;
  }
  return S_OK;
}

}  // namespace

Wake::Wake() {
  started_ = StartSockets();
  if (!started_) return;
  const NativeSocket s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
#if defined(_WIN32)
  if (s == INVALID_SOCKET) return;
#else
  if (s < 0) return;
#endif
  // Bound to a free loopback port and connected to itself: a byte sent arrives at once.
  sockaddr_in at = {};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = 0;
  socklen_t size = sizeof at;
  sockaddr* address = reinterpret_cast<sockaddr*>(&at);
  if (bind(s, address, sizeof at) != 0 || getsockname(s, address, &size) != 0 ||
      connect(s, address, sizeof at) != 0 || !SetNonBlocking(s)) {
    CloseSocket(static_cast<intptr_t>(s));
    return;
  }
  socket_ = static_cast<intptr_t>(s);
}

Wake::~Wake() {
  if (socket_ != kClosed) CloseSocket(socket_);
  if (started_) EndSockets();
}

void Wake::Set(bool raised) {
  raised_.store(raised);
  if (!raised || socket_ == kClosed) return;
  const char byte = 1;  // a full socket is woken already
  send(Native(socket_), &byte, 1, kSendFlags);
}

void Wake::Drain() {
  char bytes[64];
  while (recv(Native(socket_), bytes, sizeof bytes, 0) > 0) {
  }
}

struct SocketChannels::Address {
  sockaddr_storage storage;
  socklen_t size;
};

SocketChannels::SocketChannels(std::string host, uint16_t port, Wake* wake)
    : host_(std::move(host)), port_(port), wake_(wake), sockets_{kClosed, kClosed} {
  started_ = StartSockets();
}

SocketChannels::~SocketChannels() {
  Shut();
  delete address_;
  if (started_) EndSockets();
}

void SocketChannels::Shut() {
  if (pending_ != kClosed) CloseSocket(pending_);
  pending_ = kClosed;
  for (intptr_t& s : sockets_) {
    if (s == kClosed) continue;
#if defined(_WIN32)
    shutdown(Native(s), SD_BOTH);
#else
    shutdown(Native(s), SHUT_RDWR);
#endif
    CloseSocket(s);
    s = kClosed;
  }
}

namespace {

// Starts a TCP connection to `address`: S_OK with the socket in `out` and `connected`
// telling whether it is already made (else it is under way); CAMPTPIP_E_CONNECT_REFUSED
// when it cannot be made.
HRESULT StartConnect(const sockaddr* address, socklen_t size, intptr_t& out, bool& connected) {
  const NativeSocket s = socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP);
#if defined(_WIN32)
  if (s == INVALID_SOCKET) return CAMPTPIP_E_CONNECT_REFUSED;
#else
  if (s < 0) return CAMPTPIP_E_CONNECT_REFUSED;
#endif
  const intptr_t handle = static_cast<intptr_t>(s);
  // Requests are small and each waits for its answer: send them at once.
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  if (!SetNonBlocking(s)) {
    CloseSocket(handle);
    return CAMPTPIP_E_CONNECT_REFUSED;
  }
  connected = connect(s, address, size) == 0;
  if (!connected && !WouldBlock()) {
    CloseSocket(handle);
    return CAMPTPIP_E_CONNECT_REFUSED;
  }
  out = handle;
  return S_OK;
}

// Waits for a connection StartConnect began: S_OK; CAMPTPIP_E_TIMEOUT at the deadline,
// CAMPTPIP_E_CONNECT_REFUSED when it failed. The socket is closed on failure.
HRESULT FinishConnect(intptr_t& handle, Deadline deadline) {
  const int ready = WaitReady(&handle, 1, true, deadline, nullptr);
  int error = 0;
  socklen_t length = sizeof error;
  const HRESULT hr =
      ready == -1 ? CAMPTPIP_E_TIMEOUT
      : ready < 0 || getsockopt(Native(handle), SOL_SOCKET, SO_ERROR,
                                reinterpret_cast<char*>(&error), &length) != 0 || error != 0
          ? CAMPTPIP_E_CONNECT_REFUSED
          : S_OK;
  if (FAILED(hr)) {
    CloseSocket(handle);
    handle = kClosed;
  }
  return hr;
}

// One TCP connection to `address`: S_OK with the socket, CAMPTPIP_E_TIMEOUT at the
// deadline, CAMPTPIP_E_CONNECT_REFUSED when it cannot be made.
HRESULT ConnectTo(const sockaddr* address, socklen_t size, Deadline deadline, intptr_t& out) {
  intptr_t handle = kClosed;
  bool connected = false;
  if (HRESULT hr = StartConnect(address, size, handle, connected); FAILED(hr)) return hr;
  if (!connected)
    if (HRESULT hr = FinishConnect(handle, deadline); FAILED(hr)) return hr;
  out = handle;
  return S_OK;
}

}  // namespace

HRESULT SocketChannels::Open(Channel channel, Deadline deadline) {
  if (!started_) return CAMPTPIP_E_CONNECT_REFUSED;
  intptr_t& slot = sockets_[channel == Channel::kCommand ? 0 : 1];
  if (channel == Channel::kEvent) {
    if (!address_) return E_FAIL;
    if (pending_ != kClosed) {  // begun by Prepare
      const HRESULT hr = FinishConnect(pending_, deadline);
      if (SUCCEEDED(hr)) slot = pending_;
      pending_ = kClosed;
      if (hr != CAMPTPIP_E_CONNECT_REFUSED) return hr;  // refused: once more, from the start
    }
    return ConnectTo(reinterpret_cast<const sockaddr*>(&address_->storage), address_->size,
                     deadline, slot);
  }
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(port_);
  if (getaddrinfo(host_.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    return CAMPTPIP_E_HOST_NOT_FOUND;
  HRESULT hr = CAMPTPIP_E_CONNECT_REFUSED;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    hr = ConnectTo(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), deadline, slot);
    if (hr == S_OK) {
      address_ = new (std::nothrow) Address{};
      if (!address_) {
        hr = E_OUTOFMEMORY;
        break;
      }
      std::memcpy(&address_->storage, a->ai_addr, a->ai_addrlen);
      address_->size = static_cast<socklen_t>(a->ai_addrlen);
      break;
    }
    if (hr == CAMPTPIP_E_TIMEOUT) break;
  }
  freeaddrinfo(found);
  return hr;
}

void SocketChannels::Prepare(Channel channel) {
  if (channel != Channel::kEvent || !address_ || sockets_[1] != kClosed || pending_ != kClosed)
    return;
  bool connected = false;
  intptr_t handle = kClosed;
  if (SUCCEEDED(StartConnect(reinterpret_cast<const sockaddr*>(&address_->storage),
                             address_->size, handle, connected)))
    pending_ = handle;
}

HRESULT SocketChannels::Send(Channel channel, const uint8_t* data, size_t n, Deadline deadline) {
  const intptr_t s = sockets_[channel == Channel::kCommand ? 0 : 1];
  return Whole(s, WakeOf(channel), true, n, deadline, [&](size_t done, int piece) {
    return send(Native(s), reinterpret_cast<const char*>(data + done), piece, kSendFlags);
  });
}

HRESULT SocketChannels::Receive(Channel channel, uint8_t* data, size_t n, Deadline deadline) {
  const intptr_t s = sockets_[channel == Channel::kCommand ? 0 : 1];
  return Whole(s, WakeOf(channel), false, n, deadline, [&](size_t done, int piece) {
    return recv(Native(s), reinterpret_cast<char*>(data + done), piece, 0);
  });
}

HRESULT SocketChannels::ReceiveSome(Channel channel, uint8_t* data, size_t capacity, size_t& got,
                                Deadline deadline) {
  got = 0;
  const intptr_t s = sockets_[channel == Channel::kCommand ? 0 : 1];
  if (s == kClosed) return CAMPTPIP_E_CLOSED;
  const int piece = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
  for (;;) {
    // What has arrived first: a socket that holds bytes costs one call.
    const auto n = recv(Native(s), reinterpret_cast<char*>(data), piece, 0);
    if (n > 0) {
      got = static_cast<size_t>(n);
      return S_OK;
    }
    if (n == 0 || !WouldBlock()) return CAMPTPIP_E_CLOSED;
    // Past the deadline the read has said what has arrived: no wait (a poll) is asked.
    Wake* wake = WakeOf(channel);
    if (Clock::now() >= deadline) return wake && wake->raised() ? CAMPTPIP_E_CANCELLED : S_FALSE;
    const int ready = WaitReady(&s, 1, false, deadline, wake);
    if (ready == kCancelled) return CAMPTPIP_E_CANCELLED;
    if (ready == -1) return S_FALSE;
    if (ready < 0) return CAMPTPIP_E_CLOSED;
  }
}

HRESULT SocketChannels::Wait(bool command, bool event, Deadline deadline, Channel& ready) {
  if ((event && sockets_[1] == kClosed) || (command && sockets_[0] == kClosed))
    return CAMPTPIP_E_CLOSED;
  // The command channel first, so that an answer that has arrived is served before more
  // events are read.
  intptr_t wanted[2];
  Channel channels[2];
  int count = 0;
  if (command) wanted[count] = sockets_[0], channels[count++] = Channel::kCommand;
  if (event) wanted[count] = sockets_[1], channels[count++] = Channel::kEvent;
  if (count == 0) return S_FALSE;
  const int which = WaitReady(wanted, count, false, deadline, command ? wake_ : nullptr);
  if (which == kCancelled) return CAMPTPIP_E_CANCELLED;
  if (which == -1) return S_FALSE;
  if (which < 0) return CAMPTPIP_E_CLOSED;
  ready = channels[which];
  return S_OK;
}

}  // namespace camptpip
