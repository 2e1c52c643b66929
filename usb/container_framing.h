// PTP over USB as a framing of the session layer (framing.h): containers on bulk-out and
// bulk-in, events on interrupt-in. A container is one transfer, ended by a short or a
// zero-length packet; a zero-length transfer where a container should begin is the ZLP
// that follows a container whose length is a multiple of the packet size, skipped and
// never taken for the next container.
#pragma once

#include <cstdint>

#include "camusb.h"
#include "usb/pipes.h"

namespace camusb {

enum : uint16_t { kCommandContainer = 1, kDataContainer = 2, kResponseContainer = 3,
                  kEventContainer = 4 };
inline constexpr uint32_t kContainerHeader = 12;
// The part of an operation's time kept for its recovery (at most a quarter of it): the
// operation's transfers end this much before its deadline, so that the recovery after a
// stall or a timeout (halts cleared, Cancel Request, Get Device Status, Device Reset)
// runs inside the operation's timeout instead of after it.
inline constexpr uint32_t kRecoveryMs = CAMUSB_RECOVERY_MS;

class ContainerFraming final : public camtransport::Framing, private Interrupts {
 public:
  explicit ContainerFraming(Pipes& pipes) : pipes_(pipes) {}

  camtransport::Deadline Now() override { return pipes_.Now(); }
  HRESULT CheckIdle(camtransport::EventSink& events, camtransport::Deadline deadline) override;
  HRESULT Send(const camtransport::Request& request, camtransport::Deadline deadline) override;
  HRESULT Receive(const camtransport::Request& request, camtransport::Answer& answer,
                  camtransport::EventSink& events, camtransport::Deadline deadline) override;
  HRESULT ReadEvents(camtransport::EventSink& events, camtransport::Deadline deadline,
                     camtransport::Deadline packetDeadline) override;

  // What the recovery after a timeout sent, for the tests.
  bool sentDeviceReset() const { return sentReset_; }

 private:
  HRESULT Interrupt(const uint8_t* data, size_t n) override;
  // `end`: when the transfer must end; `deadline`: when the recovery after it must.
  HRESULT Write(const camtransport::Request* taken, const uint8_t* data, size_t n,
                camtransport::Deadline end, camtransport::Deadline deadline);
  HRESULT Read(uint8_t* into, size_t capacity, size_t& got, camtransport::Deadline end);
  HRESULT ReadPayload(camtransport::Answer& answer, uint64_t total, uint64_t received,
                      camtransport::Deadline end);
  size_t Capacity(size_t room) const;
  HRESULT Recover(HRESULT hr, const camtransport::Request& request, camtransport::Answer& answer,
                  camtransport::Deadline deadline);
  HRESULT AfterStall(const camtransport::Request& request, camtransport::Answer& answer,
                     camtransport::Deadline deadline);
  HRESULT AfterTimeout(const camtransport::Request& request, camtransport::Deadline deadline);

  Pipes& pipes_;
  camtransport::EventSink* events_ = nullptr;  // the event reader's, on its thread only
  bool sentReset_ = false;
  uint8_t scratch_[16 * 1024];  // a first packet too small for the caller's buffer, dropped data
};

}  // namespace camusb
