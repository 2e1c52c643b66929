// The PTP session every transport keeps with its camera, over the transport's framing
// (framing.h): the escape's request and answer (PTP_VENDOR_DATA_IN and _OUT, camsdk.h)
// turned into one operation, session and transaction IDs, deadlines, the event queue,
// and the in-sync or broken state. A transport adds only its framing and its C
// interface.
//
// A Session is not locked: the Gate (gate.h) orders the calls of the threads that share
// a transport.
#pragma once

#include <cstdint>

#include "event_queue.h"
#include "framing.h"

namespace camtransport {

inline constexpr uint32_t kSessionId = 1;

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

  // The device's Escape (camsdk.h): one operation within timeoutMs of its start.
  HRESULT Escape(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                 uint32_t outSize, uint32_t* actual, uint32_t timeoutMs);

  // Takes the oldest queued event: S_OK, or S_FALSE when none is queued; a broken
  // session's result.
  HRESULT PopEvent(CamEvent& event);
  // Reads the events that arrive until `deadline` (none: only what has arrived); a
  // packet begun must end within packetTimeoutMs. S_OK when the queue holds one, S_FALSE
  // when not, or the failure that broke the session.
  HRESULT WaitForEvents(Deadline deadline, uint32_t packetTimeoutMs);

  uint32_t dropped() const { return events_.dropped(); }
  // S_OK, or what broke the session.
  HRESULT status() const { return broken_; }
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
  HRESULT broken_ = S_OK;
};

}  // namespace camtransport
