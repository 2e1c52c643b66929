// Transfers over libusb's asynchronous interface: each is submitted and driven with
// libusb_handle_events_timeout_completed in slices, the clock checked on every pass, and
// cancelled (and its cancellation awaited, bounded) when the deadline passes.
#include "usb/libusb_pipes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "wire/cursor.h"
#include "wire/ptp.h"

namespace camusb {
namespace {

using camtransport::Clock;

constexpr auto kSlice = std::chrono::milliseconds(50);  // longest wait inside libusb
// How long a cancelled transfer is waited for. The system hands it back at once; one it
// still holds after this is never waited for again (its buffer may still be written).
constexpr auto kCancelWait = std::chrono::milliseconds(1000);
enum : uint8_t { kCancelRequest = 0x64, kDeviceResetRequest = 0x66, kGetDeviceStatus = 0x67 };

void LIBUSB_CALL Completed(libusb_transfer* transfer) {
  std::atomic_ref<int>(*static_cast<int*>(transfer->user_data)).store(1);
}

HRESULT FromStatus(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return S_OK;
    case LIBUSB_TRANSFER_STALL: return kStalled;
    case LIBUSB_TRANSFER_NO_DEVICE: return CAM_TRANSPORT_E_CLOSED;
    case LIBUSB_TRANSFER_TIMED_OUT:
    case LIBUSB_TRANSFER_CANCELLED: return CAM_TRANSPORT_E_TIMEOUT;
    default: return CAM_TRANSPORT_E_PROTOCOL;  // an overflow, a bus error
  }
}

}  // namespace

HRESULT FromLibusb(int error) {
  switch (error) {
    case LIBUSB_SUCCESS: return S_OK;
    case LIBUSB_ERROR_NO_DEVICE: return CAM_TRANSPORT_E_CLOSED;
    case LIBUSB_ERROR_PIPE: return kStalled;
    case LIBUSB_ERROR_TIMEOUT: return CAM_TRANSPORT_E_TIMEOUT;
    case LIBUSB_ERROR_NO_MEM: return E_OUTOFMEMORY;
    default: return CAM_TRANSPORT_E_PROTOCOL;
  }
}

LibusbPipes::LibusbPipes(libusb_context* context, libusb_device_handle* handle, int interface,
                         uint8_t bulkIn, uint8_t bulkOut, uint8_t interruptIn, size_t packetSize)
    : context_(context), handle_(handle), interface_(interface), bulkIn_(bulkIn),
      bulkOut_(bulkOut), interruptIn_(interruptIn), packetSize_(packetSize ? packetSize : 512) {
  bulk_.transfer = libusb_alloc_transfer(0);
  interrupt_.transfer = libusb_alloc_transfer(0);
  control_.transfer = libusb_alloc_transfer(0);
}

LibusbPipes::~LibusbPipes() {
  for (Transfer* t : {&bulk_, &interrupt_, &control_}) {
    if (!wedged_) Cancel(*t);
    // A transfer libusb still holds (its cancellation never completed) cannot be freed.
    if (t->Done()) libusb_free_transfer(t->transfer);
  }
  libusb_release_interface(handle_, interface_);
  libusb_close(handle_);
  libusb_exit(context_);
}

HRESULT LibusbPipes::Start() {
  if (!bulk_.transfer || !interrupt_.transfer || !control_.transfer) return E_OUTOFMEMORY;
  libusb_fill_interrupt_transfer(interrupt_.transfer, handle_, interruptIn_, interruptBuffer_,
                                 sizeof interruptBuffer_, Completed, &interrupt_.done, 0);
  interrupt_.Set(0);
  if (HRESULT hr = FromLibusb(libusb_submit_transfer(interrupt_.transfer)); FAILED(hr)) {
    interrupt_.Set(1);
    return hr == CAM_TRANSPORT_E_PROTOCOL ? CAM_TRANSPORT_E_CLOSED : hr;
  }
  interruptRunning_ = true;
  return S_OK;
}

void LibusbPipes::Pump(Deadline deadline, int* done) {
  const auto now = Clock::now();
  // A deadline 120 ms away waits 50 ms, one 20 ms away waits 20 ms, and one already past gives
  // zero, which handles pending events without blocking.
  const auto wait = deadline > now ? std::min<Clock::duration>(deadline - now, kSlice) : Clock::duration{};
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
  timeval tv = {static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  libusb_handle_events_timeout_completed(context_, &tv, done);
}

void LibusbPipes::Cancel(Transfer& t) {
  if (t.Done()) return;
  libusb_cancel_transfer(t.transfer);
  const Deadline until = Clock::now() + kCancelWait;
  while (!t.Done() && Clock::now() < until) Pump(until, &t.done);
  // Events are not handled again: they would hand the transfer back into a buffer that
  // is no longer its caller's.
  if (!t.Done()) wedged_ = true;
}

// libusb reports a transfer that an unplug cut while it was split into several URBs as a
// plain error (or a cancellation): the device gone is the reason.
HRESULT LibusbPipes::Ended(const Transfer& t) {
  const HRESULT hr = FromStatus(t.transfer->status);
  if (hr != CAM_TRANSPORT_E_PROTOCOL && hr != CAM_TRANSPORT_E_TIMEOUT) return hr;
  return Gone() ? CAM_TRANSPORT_E_CLOSED : hr;
}

// The interrupt transfer found it gone, or an ioctl on its node says so (ENODEV).
bool LibusbPipes::Gone() {
  return interruptGone_ || libusb_kernel_driver_active(handle_, interface_) == LIBUSB_ERROR_NO_DEVICE;
}

// The event reader's: the interrupt transfer that has completed, to `interrupts`, and
// submitted again once its event is taken.
HRESULT LibusbPipes::Deliver(Interrupts& interrupts, bool& delivered) {
  delivered = false;
  if (!interruptRunning_ || !interrupt_.Done()) return S_OK;
  libusb_transfer* t = interrupt_.transfer;
  if (t->status == LIBUSB_TRANSFER_COMPLETED) {
    const HRESULT hr = interrupts.Interrupt(interruptBuffer_, static_cast<size_t>(t->actual_length));
    if (FAILED(hr)) return hr;
    interruptHeld_ = hr == S_FALSE;
    if (interruptHeld_) return S_OK;  // no room: the camera keeps what follows
    delivered = t->actual_length > 0;
  } else if (t->status == LIBUSB_TRANSFER_STALL) {
    libusb_clear_halt(handle_, interruptIn_);
  } else {
    interruptRunning_ = false;
    if (t->status == LIBUSB_TRANSFER_NO_DEVICE) interruptGone_ = true;
    return Gone() ? CAM_TRANSPORT_E_CLOSED : CAM_TRANSPORT_E_PROTOCOL;
  }
  interrupt_.Set(0);
  if (libusb_submit_transfer(t) != LIBUSB_SUCCESS) {
    interrupt_.Set(1);
    interruptRunning_ = false;
    return CAM_TRANSPORT_E_CLOSED;
  }
  return S_OK;
}

HRESULT LibusbPipes::Run(Transfer& t, Deadline deadline) {
  if (wedged_) return CAM_TRANSPORT_E_PROTOCOL;
  t.Set(0);
  if (HRESULT hr = FromLibusb(libusb_submit_transfer(t.transfer)); FAILED(hr)) {
    t.Set(1);
    return hr == CAM_TRANSPORT_E_PROTOCOL && Gone() ? CAM_TRANSPORT_E_CLOSED : hr;
  }
  for (bool looked = false;; looked = true) {
    if (t.Done()) return Ended(t);
    if (cancel_ && cancel_->load()) {  // the host gave up: within one slice
      Cancel(t);
      return CAM_TRANSPORT_E_CANCELLED;
    }
    if (looked && Clock::now() >= deadline) {  // what has come is looked at once
      Cancel(t);
      return Gone() ? CAM_TRANSPORT_E_CLOSED : CAM_TRANSPORT_E_TIMEOUT;
    }
    Pump(deadline, &t.done);
  }
}

HRESULT LibusbPipes::Write(const uint8_t* data, size_t n, Deadline deadline) {
  if (n > INT32_MAX) return E_INVALIDARG;
  libusb_fill_bulk_transfer(bulk_.transfer, handle_, bulkOut_, const_cast<uint8_t*>(data),
                            static_cast<int>(n), Completed, &bulk_.done, 0);
  HRESULT hr = Run(bulk_, deadline);
  if (SUCCEEDED(hr) && static_cast<size_t>(bulk_.transfer->actual_length) != n)
    hr = CAM_TRANSPORT_E_CLOSED;  // the camera took less than it was sent
  return hr;
}

HRESULT LibusbPipes::Read(uint8_t* into, size_t capacity, size_t& got, Deadline deadline) {
  got = 0;
  if (capacity > maxTransfer()) return E_INVALIDARG;
  libusb_fill_bulk_transfer(bulk_.transfer, handle_, bulkIn_, into, static_cast<int>(capacity),
                            Completed, &bulk_.done, 0);
  const HRESULT hr = Run(bulk_, deadline);
  got = static_cast<size_t>(std::max(bulk_.transfer->actual_length, 0));
  return hr;
}

HRESULT LibusbPipes::AwaitInterrupts(Interrupts& interrupts, Deadline deadline) {
  if (wedged_) return CAM_TRANSPORT_E_PROTOCOL;
  for (;;) {
    bool delivered = false;
    if (HRESULT hr = Deliver(interrupts, delivered); FAILED(hr)) return hr;
    if (delivered) return S_OK;
    if (!interruptRunning_ || interruptHeld_) return S_FALSE;
    const bool last = Clock::now() >= deadline;
    Pump(deadline, &interrupt_.done);
    if (last && !interrupt_.Done()) return S_FALSE;
  }
}

HRESULT LibusbPipes::Control(uint8_t requestType, uint8_t request, const uint8_t* out,
                             uint16_t length, Deadline deadline, uint8_t* in, int& transferred) {
  transferred = 0;
  if (length > kMaxControlData) return E_INVALIDARG;
  libusb_fill_control_setup(controlBuffer_, requestType, request, 0, static_cast<uint16_t>(interface_),
                            length);
  wire::Writer<> buffer(controlBuffer_);
  if (out && length) buffer.Bytes(LIBUSB_CONTROL_SETUP_SIZE, out, length);
  libusb_fill_control_transfer(control_.transfer, handle_, controlBuffer_, Completed, &control_.done, 0);
  if (HRESULT hr = Run(control_, deadline); FAILED(hr)) return hr;
  transferred = std::clamp(control_.transfer->actual_length, 0, int{length});
  if (in && transferred) buffer.Reader().Copy(LIBUSB_CONTROL_SETUP_SIZE, static_cast<uint64_t>(transferred), in);
  return S_OK;
}

HRESULT LibusbPipes::ClearHalts(Deadline deadline) {
  // The kernel's own request (it also resets the host's side of the endpoint), bounded by
  // the kernel: not begun once the deadline has passed.
  if (Clock::now() >= deadline) return CAM_TRANSPORT_E_TIMEOUT;
  const int in = libusb_clear_halt(handle_, bulkIn_);
  const int out = libusb_clear_halt(handle_, bulkOut_);
  return FAILED(FromLibusb(in)) ? FromLibusb(in) : FromLibusb(out);
}

HRESULT LibusbPipes::GetDeviceStatus(uint16_t& code, Deadline deadline) {
  uint8_t status[kMaxControlData] = {};
  int n = 0;
  if (HRESULT hr = Control(0xA1, kGetDeviceStatus, nullptr, sizeof status, deadline, status, n); FAILED(hr))
    return hr;
  wire::Reader<> r(status, static_cast<size_t>(n));
  const uint16_t length = r.U16();
  code = r.U16();
  return r.ok() && length >= 4 ? S_OK : CAM_TRANSPORT_E_PROTOCOL;
}

HRESULT LibusbPipes::CancelRequest(uint32_t transactionId, Deadline deadline) {
  uint8_t data[6];
  wire::Writer<>(data).U16(wire::kCancelTransaction).U32(transactionId);
  int n = 0;
  return Control(0x21, kCancelRequest, data, sizeof data, deadline, nullptr, n);
}

HRESULT LibusbPipes::DeviceReset(Deadline deadline) {
  int n = 0;
  return Control(0x21, kDeviceResetRequest, nullptr, 0, deadline, nullptr, n);
}

}  // namespace camusb
