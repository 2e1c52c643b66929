// What the USB framing needs of a camera's interface: one transfer at a time on bulk-out
// and bulk-in, the interrupt endpoint's transfers as they complete, and the still-image
// class's control requests. LibusbPipes (libusb_pipes.h) is the real one; the fuzz
// target and the benchmark drive the framing from memory.
//
// The interrupt endpoint stands apart from the bulk pipes: only AwaitInterrupts reads
// it, and it may run on an event reader's thread while another thread runs an
// operation's transfers; the two share nothing but libusb's event handling.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "transport/framing.h"

namespace camusb {

using camtransport::Deadline;

// A step's share of the time left until `deadline`: 1/parts of it (none once it has
// passed), so that a camera that never answers one step leaves time for the next.
inline Deadline Share(Deadline now, Deadline deadline, int parts) {
  return deadline <= now ? deadline : now + (deadline - now) / parts;
}

// The whole milliseconds left until `deadline` (0 once it has passed).
inline uint32_t MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - camtransport::Clock::now());
  return static_cast<uint32_t>(std::clamp<int64_t>(left.count(), 0, UINT32_MAX));
}

// A bulk endpoint halted (answered a transfer with a stall): the pipes say so and the
// framing recovers. It never leaves the framing. HRESULT_FROM_WIN32(ERROR_IO_DEVICE).
inline constexpr HRESULT kStalled = static_cast<HRESULT>(0x8007045Du);

// Where the interrupt endpoint's transfers go: S_OK when taken; S_FALSE when there is no
// room for it (flow control: the pipes keep it and poll the endpoint no more until it is
// taken, so the camera holds the events that follow); or a failure that ends the wait.
class Interrupts {
 public:
  virtual HRESULT Interrupt(const uint8_t* data, size_t n) = 0;

 protected:
  ~Interrupts() = default;
};

class Pipes {
 public:
  virtual ~Pipes() = default;
  virtual Deadline Now() = 0;
  // wMaxPacketSize of bulk-in: every read's capacity is a multiple of it.
  virtual size_t packetSize() const = 0;
  // The most one bulk-in transfer may ask for (a multiple of packetSize): a longer
  // data-in phase is read in several transfers.
  virtual size_t maxTransfer() const { return SIZE_MAX - SIZE_MAX % packetSize(); }

  // One bulk-out transfer of n bytes (0: a zero-length packet).
  virtual HRESULT Write(const uint8_t* data, size_t n, Deadline deadline) = 0;
  // One bulk-in transfer into `into`: S_OK with `got` once it ends (a short packet, or
  // the buffer full). kStalled, CAM_TRANSPORT_E_CLOSED (the device is gone),
  // CAM_TRANSPORT_E_PROTOCOL (a packet larger than the room left), or, at the deadline,
  // the transfer cancelled and CAM_TRANSPORT_E_TIMEOUT.
  virtual HRESULT Read(uint8_t* into, size_t capacity, size_t& got, Deadline deadline) = 0;
  // Hands an interrupt transfer that has completed, or completes until `deadline`, to
  // `interrupts`: S_OK when one was taken, S_FALSE when none (or not taken: no room; no
  // wait when the deadline has passed).
  virtual HRESULT AwaitInterrupts(Interrupts& interrupts, Deadline deadline) = 0;

  // The recovery: both bulk endpoints' halts cleared; the class's requests. Each ends by
  // its deadline (kStalled: the camera refused the request).
  virtual HRESULT ClearHalts(Deadline deadline) = 0;
  virtual HRESULT GetDeviceStatus(uint16_t& code, Deadline deadline) = 0;
  virtual HRESULT CancelRequest(uint32_t transactionId, Deadline deadline) = 0;
  virtual HRESULT DeviceReset(Deadline deadline) = 0;
};

}  // namespace camusb
