// The seam between the PTP session layer (session.h) and a transport's framing. A framing
// knows how one transport carries PTP: PTP/IP packets on two TCP connections, USB
// containers on bulk and interrupt endpoints. It knows nothing of the escape, of session
// or transaction IDs, of the event queue or of the in-sync and broken states: the
// session layer keeps those once for every transport.
//
// Every call is bounded by its deadline, whatever the peer sends: a framing checks the
// clock on every pass of every loop that waits or reads, not only when a read would
// block. Results are S_OK, S_FALSE where said, or one of CAM_TRANSPORT_E_PROTOCOL,
// CAM_TRANSPORT_E_CLOSED, CAM_TRANSPORT_E_TIMEOUT (camtransport.h), E_OUTOFMEMORY, or a
// framing's own documented result; after any of the three the session layer marks the
// connection broken and calls the framing no more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "camtransport.h"
#include "wire/ptp.h"

namespace camtransport {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline After(uint32_t milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

using wire::kMaxParams;

// One operation as it goes to the camera.
struct Request {
  uint16_t code = 0;
  uint32_t transactionId = 0;
  uint32_t params[kMaxParams] = {};
  uint32_t numParams = 0;
  bool hasDataOut = false;           // a data-out phase follows, even an empty one
  const uint8_t* dataOut = nullptr;  // dataOutSize bytes
  size_t dataOutSize = 0;
};

// The camera's answer to one Request. The framing receives the data-in phase straight
// into DataIn(); what does not fit dataInCapacity is read to its end and dropped, so the
// connection stays in sync, and dataInBytes counts every byte of the phase. The
// kDataInHeadroom bytes of `buffer` before DataIn() belong to the answer's header, which
// the session layer writes only after Receive returns: a framing may use them as scratch
// (a USB framing reads a container's header there, with its payload landing on DataIn()).
inline constexpr size_t kDataInHeadroom = CAM_RESPONSE_HEADER_SIZE;
struct Answer {
  uint8_t* buffer = nullptr;  // kDataInHeadroom bytes, then dataInCapacity bytes
  size_t dataInCapacity = 0;
  uint64_t dataInBytes = 0;
  uint16_t code = 0;  // the response code
  uint32_t transactionId = 0;
  uint32_t params[kMaxParams] = {};
  uint32_t numParams = 0;

  // The whole buffer, and the room for the data-in phase after its headroom (empty
  // without a buffer).
  wire::Writer<> Buffer() const { return wire::Writer<>(buffer, kDataInHeadroom + dataInCapacity); }
  wire::Writer<> DataIn() const { return Buffer().Sub(kDataInHeadroom, dataInCapacity); }
};

// Where a framing puts the events it reads: it reads no more of the camera's events than
// room() says the queue can take (flow control), and leaves the rest with the camera's
// connection. A push into a full queue drops the oldest event, counted. (A sink that
// says nothing of its room keeps everything.)
class EventSink {
 public:
  virtual uint32_t room() const { return UINT32_MAX; }
  virtual void Push(const CamEvent& event) = 0;
  // `count` events at once, in order.
  virtual void Push(const CamEvent* events, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Push(events[i]);
  }

 protected:
  ~EventSink() = default;
};

class Framing {
 public:
  virtual ~Framing() = default;

  // The clock every deadline is measured on. Tests and the fuzz targets drive their own.
  virtual Deadline Now() = 0;

  // Called before each request is sent: S_OK when nothing is waiting on the command path
  // (what a framing must answer there between operations, such as a PTP/IP probe, it
  // answers); CAM_TRANSPORT_E_PROTOCOL when the camera sent something no request asked
  // for (a duplicated response, data after a response), so that the request is not sent
  // to a camera that is out of step.
  virtual HRESULT CheckIdle(EventSink& events, Deadline deadline) = 0;

  // Sends the request and, when it has one, its data-out phase.
  virtual HRESULT Send(const Request& request, Deadline deadline) = 0;

  // Receives the answer to `request`: its data-in phase, if any, then its response.
  // Events that arrive meanwhile on the operations' road go to `events` (CheckIdle's too;
  // a framing whose events are apart leaves them to ReadEvents); a response that has
  // arrived is served before more events are read, so events cannot hold an operation. The framing checks
  // every container or packet it reads against the request (its transaction ID, the
  // response's included; the phase it may come in; its length); the session layer checks
  // the data-in phase against dataInCapacity.
  virtual HRESULT Receive(const Request& request, Answer& answer, EventSink& events,
                          Deadline deadline) = 0;

  // Waits until `deadline` for events and pushes those that arrive, no more than the
  // queue has room for: S_OK when at least one was pushed, S_FALSE when none came. A
  // reply the framing owes the camera meanwhile (a probe's response) must be sent by
  // `replyDeadline` (which may be later than `deadline`). A framing whose events come on
  // a road of their own (a Gate made with kEventsApart) is called here while another
  // thread runs an operation, and its event reads then touch nothing the operations use.
  virtual HRESULT ReadEvents(EventSink& events, Deadline deadline, Deadline replyDeadline) = 0;
};

}  // namespace camtransport
