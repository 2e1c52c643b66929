// A Wire that plays a camera from a script, on a clock of its own: each connection gets
// bytes that arrive at stated times (after the start, or after the host sent its n-th
// Operation Request, as a camera answers), and packets that come again and again from a time
// on (a camera that never stops sending). Every read moves the clock on by kReadCost, as
// reading takes time on a real machine, so a flood at one instant still lets time pass.
// Nothing touches a socket: the tests of the PTP session over PTP/IP framing run in
// microseconds, however long their timeouts.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packets.h"
#include "ptpip/channels.h"

namespace camsdk_ptpip_test {

using camptpip::Channel;
using camptpip::Deadline;
using std::chrono::microseconds;
using std::chrono::milliseconds;

inline constexpr microseconds kReadCost{10};

class ScriptedWire final : public camptpip::Channels {
 public:
  struct Arrival {
    int request;      // 0: `at` after the wire's start; n: after the n-th Operation Request
    microseconds at;
    Bytes bytes;
  };
  // From `from` on (after the start, or after the n-th Operation Request), `packet`
  // arrives every `every`, without end.
  struct Flood {
    microseconds from{-1};
    microseconds every{100};
    Bytes packet;
    int request = 0;
  };
  struct Script {
    std::vector<Arrival> arrivals;
    Flood flood;
    bool closesWhenDone = false;  // else it falls silent
  };

  Script script[2];  // command, event
  Bytes sent[2];
  Deadline start = Deadline{} + std::chrono::hours(1);
  Deadline now = start;

  Deadline Now() override { return now; }
  HRESULT Open(Channel, Deadline) override { return S_OK; }
  HRESULT Send(Channel c, const uint8_t* data, size_t n, Deadline deadline) override {
    if (now >= deadline) return CAMPTPIP_E_TIMEOUT;
    sent[Index(c)].insert(sent[Index(c)].end(), data, data + n);
    // Each packet goes in a send of its own: its type follows its length.
    if (c == Channel::kCommand && n >= 8 && data[4] == 6 && !data[5] && !data[6] && !data[7])
      requestTimes_.push_back(now);
    return S_OK;
  }
  HRESULT Receive(Channel c, uint8_t* data, size_t n, Deadline deadline) override {
    for (size_t done = 0; done < n;) {
      if (now >= deadline) return CAMPTPIP_E_TIMEOUT;
      Arrive(c);
      Bytes& ready = buffered_[Index(c)];
      if (ready.empty()) {
        const Deadline next = NextArrival(c);
        if (next == Deadline::max() && script[Index(c)].closesWhenDone) return CAMPTPIP_E_CLOSED;
        now = std::min(std::max(next, now), deadline);
        continue;
      }
      const size_t piece = std::min(n - done, ready.size());
      std::memcpy(data + done, ready.data(), piece);
      ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(piece));
      done += piece;
      now += kReadCost;
    }
    return S_OK;
  }
  // What has arrived, at the cost of one read.
  HRESULT ReceiveSome(Channel c, uint8_t* data, size_t capacity, size_t& got,
                      Deadline deadline) override {
    got = 0;
    Channel ready;
    if (HRESULT hr = Wait(c == Channel::kCommand, c == Channel::kEvent, deadline, ready); hr != S_OK)
      return hr;
    Bytes& b = buffered_[Index(c)];
    got = std::min(capacity, b.size());
    std::memcpy(data, b.data(), got);
    b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(got));
    now += kReadCost;
    return S_OK;
  }
  HRESULT Wait(bool command, bool event, Deadline deadline, Channel& ready) override {
    for (;;) {
      if (command && Has(Channel::kCommand)) return ready = Channel::kCommand, S_OK;
      if (event && Has(Channel::kEvent)) return ready = Channel::kEvent, S_OK;
      Deadline next = Deadline::max();
      if (command) next = std::min(next, NextArrival(Channel::kCommand));
      if (event) next = std::min(next, NextArrival(Channel::kEvent));
      if (command && next == Deadline::max() && script[0].closesWhenDone) return CAMPTPIP_E_CLOSED;
      if (next > deadline) {
        now = std::max(now, deadline);
        return S_FALSE;
      }
      now = std::max(now, next);
    }
  }
  void Shut() override {}

  // Flood packets that arrived.
  uint64_t flooded(Channel c) const { return floodCount_[Index(c)]; }

 private:
  static int Index(Channel c) { return c == Channel::kCommand ? 0 : 1; }
  bool Has(Channel c) {
    Arrive(c);
    return !buffered_[Index(c)].empty();
  }
  // Moves what has arrived by now into the channel's buffer.
  void Arrive(Channel c) {
    const int i = Index(c);
    Script& s = script[i];
    while (next_[i] < s.arrivals.size() && Due(s.arrivals[next_[i]]) <= now) {
      const Bytes& b = s.arrivals[next_[i]++].bytes;
      buffered_[i].insert(buffered_[i].end(), b.begin(), b.end());
    }
    // One flood packet at a time, and only once the buffer is drained: a flood is
    // endless, and what waits is what a socket would hold.
    if (s.flood.from.count() >= 0 && buffered_[i].empty() && FloodDue(i) <= now) {
      buffered_[i] = s.flood.packet;
      ++floodCount_[i];
    }
  }
  Deadline Due(const Arrival& a) const {
    if (a.request == 0) return start + a.at;
    if (static_cast<size_t>(a.request) > requestTimes_.size()) return Deadline::max();
    return requestTimes_[static_cast<size_t>(a.request) - 1] + a.at;
  }
  Deadline FloodDue(int i) const {
    const Flood& f = script[i].flood;
    const Deadline first = Due(Arrival{f.request, f.from, {}});
    if (first == Deadline::max()) return first;
    return first + f.every * static_cast<int64_t>(floodCount_[i]);
  }
  Deadline NextArrival(Channel c) const {
    const int i = Index(c);
    Deadline next = Deadline::max();
    if (next_[i] < script[i].arrivals.size()) next = Due(script[i].arrivals[next_[i]]);
    if (script[i].flood.from.count() >= 0) next = std::min(next, FloodDue(i));
    return next;
  }

  Bytes buffered_[2];
  size_t next_[2] = {0, 0};
  uint64_t floodCount_[2] = {0, 0};
  std::vector<Deadline> requestTimes_;
};

}  // namespace camsdk_ptpip_test
