// The pipes over libusb: a claimed still-image interface, its three endpoints, and the
// interrupt endpoint's transfer, submitted again each time its event has been taken (and
// only then: while the host's queue is full the endpoint is not polled, and the camera
// holds its events). Asynchronous transfers (control requests too), driven until they
// complete or the deadline passes (then cancelled); nothing of libusb's own timeouts.
// Clearing a halt is the one synchronous request: the kernel's, which it bounds.
//
// Two threads may drive it at once: an operation's (Write, Read, the control requests)
// and the event reader's (AwaitInterrupts). Each waits for its own transfer's completion
// flag, set by whichever thread libusb runs the callback on, and read atomically.
#pragma once

#include <libusb.h>

#include <atomic>

#include "usb/pipes.h"

namespace camusb {

class LibusbPipes final : public Pipes {
 public:
  // Takes `handle` (opened in `context`), whose interface `interface` has the endpoints.
  LibusbPipes(libusb_context* context, libusb_device_handle* handle, int interface,
              uint8_t bulkIn, uint8_t bulkOut, uint8_t interruptIn, size_t packetSize);
  ~LibusbPipes() override;
  LibusbPipes(const LibusbPipes&) = delete;
  LibusbPipes& operator=(const LibusbPipes&) = delete;

  // Submits the interrupt transfer: S_OK, CAM_TRANSPORT_E_CLOSED, E_OUTOFMEMORY.
  HRESULT Start();
  // The host's cancel (it outlives the pipes): once raised, a bulk or control transfer
  // under way is cancelled within one slice of libusb's event handling and returns
  // CAM_TRANSPORT_E_CANCELLED, and so does every one that starts. The interrupt
  // endpoint's reads (the events) go on.
  void WatchCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  Deadline Now() override { return camtransport::Clock::now(); }
  size_t packetSize() const override { return packetSize_; }
  // What usbfs takes in one URB without raising its memory limit (16 MiB by default).
  size_t maxTransfer() const override { return kMaxTransfer - kMaxTransfer % packetSize_; }
  HRESULT Write(const uint8_t* data, size_t n, Deadline deadline) override;
  HRESULT Read(uint8_t* into, size_t capacity, size_t& got, Deadline deadline) override;
  HRESULT AwaitInterrupts(Interrupts& interrupts, Deadline deadline) override;
  HRESULT ClearHalts(Deadline deadline) override;
  HRESULT GetDeviceStatus(uint16_t& code, Deadline deadline) override;
  HRESULT CancelRequest(uint32_t transactionId, Deadline deadline) override;
  HRESULT DeviceReset(Deadline deadline) override;

 private:
  struct Transfer {
    libusb_transfer* transfer = nullptr;
    int done = 1;  // libusb's completion flag (std::atomic_ref: two threads see it)
    bool Done() { return std::atomic_ref<int>(done).load() != 0; }
    void Set(int value) { std::atomic_ref<int>(done).store(value); }
  };
  static constexpr size_t kMaxTransfer = 1 << 20;
  static constexpr uint16_t kMaxControlData = 64;

  HRESULT Run(Transfer& t, Deadline deadline);
  HRESULT Ended(const Transfer& t);
  bool Gone();
  HRESULT Deliver(Interrupts& interrupts, bool& delivered);
  // A class request to the interface, its data stage (at most kMaxControlData bytes) in
  // `data`: S_OK with `transferred`, or the failure, by `deadline`.
  HRESULT Control(uint8_t requestType, uint8_t request, const uint8_t* out, uint16_t length,
                  Deadline deadline, uint8_t* in, int& transferred);
  void Pump(Deadline deadline, int* done);
  void Cancel(Transfer& t);

  libusb_context* context_;
  libusb_device_handle* handle_;
  int interface_;
  uint8_t bulkIn_, bulkOut_, interruptIn_;
  size_t packetSize_;
  Transfer bulk_, interrupt_, control_;
  bool interruptRunning_ = false;
  bool interruptHeld_ = false;  // its event not taken yet (no room): not submitted again
  std::atomic<bool> interruptGone_{false};  // the interrupt transfer ended with the device gone
  const std::atomic<bool>* cancel_ = nullptr;
  std::atomic<bool> wedged_{false};  // a cancelled transfer was never handed back: no more events
  uint8_t interruptBuffer_[64] = {};
  uint8_t controlBuffer_[LIBUSB_CONTROL_SETUP_SIZE + kMaxControlData] = {};
};

// libusb's result as the transport's: the device gone, a stall, a timeout; anything else
// is a protocol failure.
HRESULT FromLibusb(int error);

}  // namespace camusb
