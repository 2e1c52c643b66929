// Calls on one transport run one at a time, from any thread, behind its Gate. An event
// read that waits holds the gate only in slices of kEventReadSlice and gives way to any
// operation that asks for it, so a listener thread never holds up the host's operations
// by more than one slice (and the event packet it is reading, if one has begun).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "session.h"

namespace camtransport {

inline constexpr std::chrono::milliseconds kEventReadSlice{20};

class Gate {
 public:
  // Held for the length of an operation, or of any other short call. It announces
  // itself before it waits, so that a waiting event read gives way.
  class Hold {
   public:
    explicit Hold(Gate& gate) : gate_(gate) {
      gate.waiting_.fetch_add(1);
      lock_ = std::unique_lock<std::mutex>(gate.mutex_);
      gate.waiting_.fetch_sub(1);
    }
    ~Hold() {
      lock_.unlock();
      gate_.wake_.notify_all();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Gate& gate_;
    std::unique_lock<std::mutex> lock_;
  };

  // camptpip_read_event and its kind on every transport: takes the oldest event into
  // `event`, waiting up to timeoutMs for one. `current(hr, packetTimeoutMs)` gives the
  // transport's session and the time an event packet may take once begun, under the
  // gate, or null with the result to return (no connection); it is asked again after
  // every slice, since another thread may have reconnected.
  template <class Current>
  HRESULT ReadEvent(Current current, CamEvent& event, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool first = true;
    Deadline deadline{};
    for (;;) {
      HRESULT hr = S_OK;
      uint32_t packetTimeoutMs = 0;
      Session* session = current(hr, packetTimeoutMs);
      if (!session) return hr;
      if (first) deadline = session->After(timeoutMs), first = false;
      const Deadline now = session->Now();
      const Deadline slice = now < deadline ? std::min(deadline, now + kEventReadSlice) : now;
      if (HRESULT got = session->WaitForEvents(slice, packetTimeoutMs); FAILED(got)) return got;
      if (session->PopEvent(event) == S_OK) return S_OK;
      if (session->Now() >= deadline) return S_FALSE;
      // Operations first: wait while any waits for the gate.
      wake_.wait_for(lock, kEventReadSlice, [this] { return waiting_.load() == 0; });
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<int> waiting_{0};
};

}  // namespace camtransport
