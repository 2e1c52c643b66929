// Who may use one transport's connection when. Calls (operations, reconnects, the short
// calls) take turns at the Gate in the order they arrived, each waiting no longer than
// its own deadline. Events are read beside them in one of two ways, fixed for a
// transport when its Gate is made:
//   kEventsApart     the events come on a road of their own (PTP/IP's event connection):
//                    an event read takes no turn; it needs only the readers' place
//                    (one reader at a time), which reconnecting and closing take from it
//                    between its waits of kEventWait at most;
//   kEventsBeside    the events share the operations' road (a framing whose event reads
//                    cannot run during an operation): an event read takes turns like a
//                    call, each a wait of kEventReadSlice at most.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "transport/session.h"

namespace camtransport {

enum class Events { kBeside, kApart };
inline constexpr Events kEventsBeside = Events::kBeside;
inline constexpr Events kEventsApart = Events::kApart;

// The longest one wait of an event read: an apart reader's (a reconnect or close waits
// this long at most for it to let go), and a beside reader's turn (an operation waits
// this long at most behind it).
inline constexpr std::chrono::milliseconds kEventWait{50};
inline constexpr std::chrono::milliseconds kEventReadSlice{20};

class Gate {
 public:
  explicit Gate(Events events = kEventsBeside) : events_(events) {}
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // A turn, taken in arrival order: it waits until every turn taken before it has ended,
  // or until `deadline`, when it is not had (had() false) and leaves the line. The line
  // is made of the turns themselves, so taking one allocates nothing.
  class Turn {
   public:
    explicit Turn(Gate& gate, Deadline deadline = Deadline::max()) : gate_(gate) {
      std::unique_lock<std::mutex> lock(gate.mutex_);
      (gate.last_ ? gate.last_->next_ : gate.first_) = this;
      previous_ = gate.last_;
      gate.last_ = this;
      const auto mine = [&] { return gate.first_ == this; };
      had_ = deadline == Deadline::max() ? (gate.turn_.wait(lock, mine), true)
                                         : gate.turn_.wait_until(lock, deadline, mine);
      if (!had_) Leave();
    }
    // The next turn is told under the lock: its holder may free the gate (a close).
    ~Turn() {
      if (!had_) return;
      std::lock_guard<std::mutex> lock(gate_.mutex_);
      Leave();
      gate_.turn_.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool had() const { return had_; }

   private:
    void Leave() {
      (previous_ ? previous_->next_ : gate_.first_) = next_;
      (next_ ? next_->previous_ : gate_.last_) = previous_;
    }
    Gate& gate_;
    Turn* previous_ = nullptr;
    Turn* next_ = nullptr;
    bool had_ = false;
  };

  // Reconnecting and closing, within a turn: holds the event readers off the connection
  // (an apart reader lets go after its current wait) until it ends.
  class Readers {
   public:
    explicit Readers(Gate& gate) : gate_(gate) {
      std::unique_lock<std::mutex> lock(gate.mutex_);
      ++gate.held_;
      gate.readers_.wait(lock, [&] { return !gate.reading_; });
    }
    ~Readers() {
      std::lock_guard<std::mutex> lock(gate_.mutex_);
      --gate_.held_;
      gate_.readers_.notify_all();
    }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;

   private:
    Gate& gate_;
  };

  // camptpip_read_event and its kind on every transport: takes the oldest event into
  // `event`, waiting up to timeoutMs for one. `current(hr, replyTimeoutMs)` gives the
  // transport's session and the time a reply the framing owes the camera may take, or
  // null with the result to return (no connection); it is asked again after every wait,
  // since a reconnect may have come between. The wait is measured on the first session's
  // clock (a test's or a fuzz target's may be its own), the turns on the real one.
  template <class Current>
  HRESULT ReadEvent(Current current, CamEvent& event, uint32_t timeoutMs) {
    // An event already queued is taken without a clock or a wait, under the gate's lock
    // alone while no reader or reconnect is on the connection.
    if (events_ == kEventsApart) {
      std::lock_guard<std::mutex> lock(mutex_);
      uint32_t replyTimeoutMs = 0;
      HRESULT hr = S_OK;
      Session* session = !reading_ && held_ == 0 ? current(hr, replyTimeoutMs) : nullptr;
      if (session && session->TakeEvent(event)) return S_OK;
    }
    const Deadline realDeadline = After(timeoutMs);
    bool started = false;
    Deadline deadline{};
    for (;;) {
      HRESULT hr = S_FALSE;
      bool ended = false;
      const auto once = [&](std::chrono::milliseconds most) {
        uint32_t replyTimeoutMs = 0;
        hr = S_OK;
        Session* session = current(hr, replyTimeoutMs);
        if (!session) return;
        if (!started) deadline = session->After(timeoutMs), started = true;
        const Deadline until = std::min(deadline, session->Now() + most);
        hr = session->ReadEvent(event, until, until + std::chrono::milliseconds(replyTimeoutMs));
        ended = session->Now() >= deadline;
      };
      if (events_ == kEventsApart) {
        Reader reader(*this, realDeadline);
        if (!reader.had()) return S_FALSE;
        once(kEventWait);
      } else {
        Turn turn(*this, realDeadline);
        if (!turn.had()) return S_FALSE;
        once(kEventReadSlice);
      }
      if (hr != S_FALSE || ended) return hr;
    }
  }

 private:
  // The readers' place: one apart reader at a time, none while a Readers holds them off.
  class Reader {
   public:
    Reader(Gate& gate, Deadline deadline) : gate_(gate) {
      std::unique_lock<std::mutex> lock(gate.mutex_);
      had_ = gate.readers_.wait_until(lock, deadline, [&] { return !gate.reading_ && gate.held_ == 0; });
      if (had_) gate.reading_ = true;
    }
    ~Reader() {
      if (!had_) return;
      std::lock_guard<std::mutex> lock(gate_.mutex_);
      gate_.reading_ = false;
      gate_.readers_.notify_all();
    }
    bool had() const { return had_; }

   private:
    Gate& gate_;
    bool had_ = false;
  };

  const Events events_;
  std::mutex mutex_;
  std::condition_variable turn_, readers_;
  Turn* first_ = nullptr;  // the line: the turn being had (or next), then those waiting
  Turn* last_ = nullptr;
  bool reading_ = false;  // an apart reader is on the connection
  int held_ = 0;          // Readers holding them off
};

}  // namespace camtransport
