// The sockets first (socket_calls.h): Winsock must come before <windows.h>.
#include "ptpip/socket_calls.h"

#include <cstring>

#include "ptpip/dns_message.h"
#include "ptpip/mdns_socket.h"

namespace camptpip {
namespace {

// MdnsSockets starts its slots at -1, which must equal this value for unopened ones to be skipped.
constexpr intptr_t kNone = kClosed;
constexpr int kLinkTtl = 255;  // what multicast DNS sends with, and receivers may check

// Marks the slot empty as well, so closing it twice does nothing and a function that closes on
// failure can return the same variable.
void Close(intptr_t& s) {
  if (s != kNone) CloseSocket(s);
  s = kNone;
}

template <class T>
bool Option(intptr_t s, int level, int name, T value) {
  // The size passed is that of T, so the argument's type matters: an int, the unsigned 1u or a
  // whole membership structure.
  return setsockopt(Native(s), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

intptr_t NewSocket(int family) {
  const NativeSocket s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
#if defined(_WIN32)
  if (s == INVALID_SOCKET) return kNone;
#else
  if (s < 0) return kNone;
#endif
  const intptr_t handle = static_cast<intptr_t>(s);
  // Non-blocking is essential: Receive tries each socket in turn, and a blocking one with nothing
  // to read would hold up the others and outlast the deadline.
  if (!SetNonBlocking(s)) return CloseSocket(handle), kNone;
  return handle;
}

sockaddr_in Group4() {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(dns::kPort);
  std::memcpy(&a.sin_addr, dns::kGroupV4, 4);
  return a;
}

sockaddr_in6 Group6() {
  sockaddr_in6 a = {};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(dns::kPort);
  std::memcpy(&a.sin6_addr, dns::kGroupV6, 16);
  return a;
}

// A socket to send queries from (any port): multicast to the link, looped back to this
// machine's own responders.
intptr_t QuerySocket(int family) {
  // Never bound here: the system picks a port at the first send, and replies to that port arrive
  // on this socket.
  intptr_t s = NewSocket(family);
  if (s == kNone) return kNone;
  const bool ok = family == AF_INET
                      ? Option(s, IPPROTO_IP, IP_MULTICAST_TTL, kLinkTtl) &&
                            Option(s, IPPROTO_IP, IP_MULTICAST_LOOP, 1)
                      : Option(s, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, kLinkTtl) &&
                            Option(s, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1u);
  if (!ok) Close(s);
  return s;
}

// A socket on port 5353 in the group, beside whatever responder this machine runs.
intptr_t ListenSocket(int family) {
  intptr_t s = NewSocket(family);
  if (s == kNone) return kNone;
  // Sharing the port has to be asked for before bind. The result is not checked, because bind
  // itself shows whether the port could be had.
  Option(s, SOL_SOCKET, SO_REUSEADDR, 1);
#if defined(SO_REUSEPORT)
  Option(s, SOL_SOCKET, SO_REUSEPORT, 1);
#endif
  bool ok;
  if (family == AF_INET) {
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(dns::kPort);
    ip_mreq join = {};
    std::memcpy(&join.imr_multiaddr, dns::kGroupV4, 4);
    // The interface in the join request stays zero, which leaves the choice to the system.
    ok = bind(Native(s), reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
         Option(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, join);
  } else {
    sockaddr_in6 any = {};
    any.sin6_family = AF_INET6;
    any.sin6_port = htons(dns::kPort);
    ipv6_mreq join = {};
    std::memcpy(&join.ipv6mr_multiaddr, dns::kGroupV6, 16);
    // Set before bind, this keeps the IPv6 socket off IPv4 traffic, so that both listeners can
    // hold the same port.
    ok = Option(s, IPPROTO_IPV6, IPV6_V6ONLY, 1) &&
         bind(Native(s), reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
         Option(s, IPPROTO_IPV6, IPV6_JOIN_GROUP, join);
  }
  if (!ok) Close(s);
  return s;
}

uint16_t SourcePort(const sockaddr_storage& from) {
  if (from.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(from).sin_port);
  if (from.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(from).sin6_port);
  // Zero is never the multicast DNS port, so Receive drops a datagram of another family.
  return 0;
}

int Remaining(MdnsSockets::Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - MdnsSockets::Clock::now());
  if (left.count() <= 0) return 0;
  // The cast cuts off the fraction and the added one makes up for it: 20.6 ms left becomes 21, so
  // the wait does not end just short of the deadline. Under 1 ms counts as reached.
  return left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count()) + 1;
}

}  // namespace

MdnsSockets::~MdnsSockets() {
  for (intptr_t& s : sockets_) Close(s);
  // Comes after the closes, which still need the socket library, and only if Open started it.
  if (started_) EndSockets();
}

bool MdnsSockets::Open() {
  started_ = StartSockets();
  if (!started_) return false;
  sockets_[kQuery4] = QuerySocket(AF_INET);
  sockets_[kQuery6] = QuerySocket(AF_INET6);
  // A listener is opened only for a family that can also query. One that fails leaves its slot
  // empty without failing Open, and answers to the query socket still come in.
  if (sockets_[kQuery4] != kNone) sockets_[kListen4] = ListenSocket(AF_INET);
  if (sockets_[kQuery6] != kNone) sockets_[kListen6] = ListenSocket(AF_INET6);
  return sockets_[kQuery4] != kNone || sockets_[kQuery6] != kNone;
}

bool MdnsSockets::Send(const uint8_t* data, size_t size) {
  bool sent = false;
  const sockaddr_in group4 = Group4();
  const sockaddr_in6 group6 = Group6();
  if (sockets_[kQuery4] != kNone)
    sent |= sendto(Native(sockets_[kQuery4]), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                   reinterpret_cast<const sockaddr*>(&group4), sizeof group4) == static_cast<int>(size);
  if (sockets_[kQuery6] != kNone)
    sent |= sendto(Native(sockets_[kQuery6]), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                   reinterpret_cast<const sockaddr*>(&group6), sizeof group6) == static_cast<int>(size);
  return sent;
}

bool MdnsSockets::Receive(uint8_t* buffer, size_t capacity, size_t& size, Clock::time_point deadline) {
  for (;;) {
    // Whatever has arrived on any socket first, then a wait for more.
    for (intptr_t s : sockets_) {
      if (s == kNone) continue;
      sockaddr_storage from = {};
      socklen_t length = sizeof from;
      const auto got = recvfrom(Native(s), reinterpret_cast<char*>(buffer), static_cast<int>(capacity),
                                0, reinterpret_cast<sockaddr*>(&from), &length);
      // Covers a socket with nothing waiting as well as a real error: either way the next socket
      // gets its turn.
      if (got < 0) continue;
      if (SourcePort(from) != dns::kPort) continue;  // responders answer from 5353 only
      size = static_cast<size_t>(got);
      return true;
    }
    const int wait = Remaining(deadline);
    // Checked only after a pass over the sockets, so a call with a deadline already past still
    // returns a datagram that is waiting.
    if (wait == 0) return false;
#if defined(_WIN32)
    fd_set ready;
    FD_ZERO(&ready);
    for (intptr_t s : sockets_)
      if (s != kNone) FD_SET(Native(s), &ready);
    // Milliseconds split into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval tv = {wait / 1000, (wait % 1000) * 1000};
    if (select(0, &ready, nullptr, nullptr, &tv) < 0) return false;
#else
    pollfd fds[kCount];
    nfds_t count = 0;
    for (intptr_t s : sockets_)
      if (s != kNone) fds[count++] = {Native(s), POLLIN, 0};
    // A signal that interrupts the wait is no failure: the loop reads again and works out the time
    // left afresh. A timeout also goes round once more, and ends at the deadline check.
    if (poll(fds, count, wait) < 0 && errno != EINTR) return false;
#endif
  }
}

}  // namespace camptpip
