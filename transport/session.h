// The PTP session every transport keeps with its camera, over the transport's framing
// (framing.h): the escape's request and answer (PTP_VENDOR_DATA_IN and _OUT, camsdk.h)
// turned into one operation, session and transaction IDs, deadlines, the event queue,
// and the in-sync or broken state. A transport adds only its framing and its C
// interface.
//
// A Session is not locked: the Gate (gate.h) orders the calls of the threads that share
// a transport. Its event read may run beside an operation when the framing's events come
// on a road of their own (Gate's kEventsApart): the two share only the queue, which one
// reader at a time uses, and the state, which is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "transport/event_queue.h"
#include "transport/framing.h"

namespace camtransport {

class Session {
 public:
  explicit Session(Framing& framing) : framing_(framing) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // OpenSession (transaction 0), after the framing's own handshake, before `deadline`.
  // S_OK; a refusal as CAM_DEVICE_RESULT(code); a connection failure, which also breaks
  // the session.
  HRESULT Open(Deadline deadline);
  // CloseSession (when in sync), bounded by timeoutMs; its result is of no consequence.
  void Close(uint32_t timeoutMs);

  // The device's Escape (camsdk.h): one operation, ended by `deadline` (or within
  // timeoutMs of its start).
  HRESULT Escape(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                 uint32_t outSize, uint32_t* actual, Deadline deadline);
  HRESULT Escape(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                 uint32_t outSize, uint32_t* actual, uint32_t timeoutMs) {
    return Escape(code, in, inSize, out, outSize, actual, After(timeoutMs));
  }

  // Takes the oldest queued event into `event`. When none is queued, reads from the
  // framing what has arrived, as much as the queue has room for (flow control: the rest
  // waits with the camera's connection), waiting until `deadline` for some; a reply the
  // framing owes the camera meanwhile (a probe's) is sent by replyDeadline. S_OK; S_FALSE
  // when no event came; a broken session's result, or the failure that broke it.
  HRESULT ReadEvent(CamEvent& event, Deadline deadline, Deadline replyDeadline);
  // The oldest queued event, if one is (and the session is in sync): no read, no clock.
  bool TakeEvent(CamEvent& event) { return broken_.load() == S_OK && events_.Pop(event); }

  uint32_t dropped() const { return events_.dropped(); }
  // S_OK, or what broke the session.
  HRESULT status() const { return broken_.load(); }
  Deadline Now() { return framing_.Now(); }
  Deadline After(uint32_t milliseconds) {
    return framing_.Now() + std::chrono::milliseconds(milliseconds);
  }

 private:
  HRESULT Transact(const Request& request, Answer& answer, Deadline deadline);
  // Marks the session broken by `hr` when it is a connection failure; returns hr.
  HRESULT Failed(HRESULT hr);

  Framing& framing_;
  EventQueue events_;
  uint32_t nextTransaction_ = 0;
  std::atomic<HRESULT> broken_{S_OK};
};

}  // namespace camtransport
