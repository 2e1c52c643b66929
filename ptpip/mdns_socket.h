// The querier's sockets: multicast DNS on the local link, IPv4 (224.0.0.251) and IPv6
// (ff02::fb), port 5353. Queries go out from a port of their own, so the replies a
// one-shot query asks for come back to it alone; a second socket on port 5353, in the
// group, hears the announcements and goodbyes every responder multicasts. Either family
// may be missing (no route, no IPv6): the querier works with what opens.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace camptpip {

class MdnsSockets {
 public:
  using Clock = std::chrono::steady_clock;

  MdnsSockets() = default;
  ~MdnsSockets();
  MdnsSockets(const MdnsSockets&) = delete;
  MdnsSockets& operator=(const MdnsSockets&) = delete;

  // Opens what it can. False when no family has a socket to query from.
  bool Open();
  // Sends `data` to the group on every family that is open; false when it went nowhere
  // (no route to either group).
  bool Send(const uint8_t* data, size_t size);
  // Waits until `deadline` for a datagram from port 5353 (others are dropped): true with
  // its `size` in `buffer` (a longer one comes cut to `capacity`: give one byte more
  // than the longest message to be read, to tell); false at the deadline.
  bool Receive(uint8_t* buffer, size_t capacity, size_t& size, Clock::time_point deadline);

 private:
  enum { kQuery4, kListen4, kQuery6, kListen6, kCount };
  intptr_t sockets_[kCount] = {-1, -1, -1, -1};
  bool started_ = false;  // the sockets started (Winsock)
};

}  // namespace camptpip
