// The transport's C interface (camusb.h). A CamUsb is the device itself: its first
// member points at the escape interface's table. Its gate orders every call on it; the
// PTP session is the transports' shared one, over the container framing on libusb pipes.
// What every transport's C interface does alike is transport/device_shell.h's; here are
// finding and opening a camera and what USB keeps.
#include "camusb.h"

#include <atomic>
#include <memory>
#include <new>
#include <string_view>

#include "transport/connection.h"
#include "transport/device_shell.h"
#include "transport/session.h"
#include "usb/container_framing.h"
#include "usb/device.h"
#include "wire/ptp.h"

namespace {

using Shell = camtransport::Shell<CamUsb>;
using Link = camtransport::Connection<camusb::LibusbPipes, camusb::ContainerFraming>;
using camtransport::Deadline;
using camtransport::Guarded;

// A bus or an address of a camera's name: 1 to 255, decimal or hexadecimal after 0x.
bool NamedNumber(std::string_view text, uint8_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty()) return false;
  uint32_t n = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'             ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
    if (digit < 0) return false;
    n = n * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    if (n > 255) return false;
  }
  value = static_cast<uint8_t>(n);
  return n != 0;
}

}  // namespace

struct CamUsb {
  const CamEscapeDeviceVtbl* lpVtbl = &Shell::kTable;
  camtransport::Gate gate{camtransport::kEventsApart};  // the interrupt endpoint stands apart
  camtransport::Listener listener{this, Shell::ListenerRead(), Shell::ListenerClose()};
  camusb::Selector selector;
  bool detachKernelDriver = false;
  std::atomic<uint32_t> operationTimeoutMs{CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS};
  // The connection: the claimed interface, its framing, the PTP session over them.
  Link connection;
  HRESULT status = S_OK;  // what the latest (re)open left, when it failed
  std::atomic<bool> cancelled{false};  // the host's cancel; outlives every connection
  bool Cancelled() const { return cancelled.load(); }

  // A fresh session in place of the old one, all of it within one operation timeout:
  // CloseSession of the old one takes at most half, so that a camera that does not
  // answer it leaves the rest for opening.
  HRESULT Connect() {
    const Deadline deadline = camtransport::After(operationTimeoutMs);
    const bool broken = FAILED(connection.session ? connection.session->status() : status);
    Disconnect(camusb::Share(camtransport::Clock::now(), deadline, 2));
    std::unique_ptr<camusb::LibusbPipes> newPipes;
    if (HRESULT hr = camusb::OpenPipes(selector, detachKernelDriver, deadline, newPipes); FAILED(hr))
      return status = hr;
    newPipes->WatchCancel(&cancelled);
    Link fresh(std::move(newPipes));
    camusb::LibusbPipes& pipes = *fresh.road;
    if (broken) {
      // What the camera still holds of the transaction that broke (an answer not read, a
      // halt) would be taken for the new session's: Device Reset and the halts cleared,
      // in a quarter of the time.
      const Deadline cleanup = camusb::Share(camtransport::Clock::now(), deadline, 4);
      pipes.DeviceReset(cleanup);
      pipes.ClearHalts(cleanup);
    }
    HRESULT hr = fresh.session->Open(deadline);
    if (hr == CAM_DEVICE_RESULT(wire::kSessionAlreadyOpen)) {
      // A session left open (by a host that broke off, or crashed): Device Reset ends it.
      pipes.DeviceReset(camusb::Share(camtransport::Clock::now(), deadline, 2));
      fresh.RenewSession();
      hr = fresh.session->Open(deadline);
    }
    if (FAILED(hr)) return status = hr;
    connection = std::move(fresh);
    return status = S_OK;
  }
  // CloseSession (when in sync, within the operation timeout), then the interface.
  void Disconnect() { Disconnect(camtransport::After(operationTimeoutMs)); }
  void Disconnect(Deadline deadline) { connection.Close(camusb::MillisecondsLeft(deadline)); }

};

extern "C" {

HRESULT camusb_list_devices(CamUsbDevice** devicesOut, uint32_t* countOut) {
  return Guarded([&] { return camusb::ListDevices(devicesOut, countOut); });
}

void camusb_free_devices(CamUsbDevice* devices) { std::free(devices); }

HRESULT camusb_open(uint8_t bus, uint8_t address, const char* serial, uint32_t flags,
                    CamUsb** transport) {
  return camusb_open_with_timeout(bus, address, serial, flags, 0, transport);
}

HRESULT camusb_open_with_timeout(uint8_t bus, uint8_t address, const char* serial, uint32_t flags,
                                 uint32_t operationTimeoutMs, CamUsb** transport) {
  if (!transport) return E_INVALIDARG;
  *transport = nullptr;
  if ((flags & ~CAMUSB_DETACH_KERNEL_DRIVER) || (bus == 0) != (address == 0)) return E_INVALIDARG;
  return Guarded([&] {
    auto t = std::make_unique<CamUsb>();
    t->selector.bus = bus;
    t->selector.address = address;
    t->selector.bySerial = serial != nullptr;
    if (serial) t->selector.serial = serial;
    t->detachKernelDriver = flags & CAMUSB_DETACH_KERNEL_DRIVER;
    t->operationTimeoutMs = camtransport::OrDefault(operationTimeoutMs, CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS);
    const HRESULT hr = t->Connect();
    if (FAILED(hr)) return hr;
    *transport = t.release();
    return S_OK;
  });
}

HRESULT camusb_open_by_name(const char* name, uint32_t flags, uint32_t operationTimeoutMs,
                            CamUsb** transport) {
  const std::string_view text = name ? name : "";
  const size_t colon = text.find(':');
  uint8_t bus = 0, address = 0;
  if (colon != std::string_view::npos && NamedNumber(text.substr(0, colon), bus) &&
      NamedNumber(text.substr(colon + 1), address))
    return camusb_open_with_timeout(bus, address, nullptr, flags, operationTimeoutMs, transport);
  return camusb_open_with_timeout(0, 0, text.empty() ? nullptr : name, flags, operationTimeoutMs,
                                  transport);
}

void camusb_close(CamUsb* transport) { Shell::Close(transport); }

void* camusb_device(CamUsb* transport) { return transport; }

HRESULT camusb_set_cancel(CamUsb* transport, int32_t cancel) {
  if (!transport) return E_INVALIDARG;
  transport->cancelled = cancel != 0;  // takes no turn: it must reach a call that holds one
  return S_OK;
}

HRESULT camusb_set_timeout(CamUsb* transport, uint32_t operationTimeoutMs) {
  return Shell::SetTimeout(transport, operationTimeoutMs, CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS);
}

HRESULT camusb_status(CamUsb* transport) { return Shell::Status(transport); }

HRESULT camusb_reconnect(CamUsb* transport) { return Shell::Reconnect(transport); }

HRESULT camusb_read_event(CamUsb* transport, CamEvent* event, uint32_t timeoutMs) {
  return Shell::ReadEventFor(transport, event, timeoutMs);
}

HRESULT camusb_set_event_callback(CamUsb* transport, CamEventCallback callback, void* context) {
  return Shell::SetEventCallback(transport, callback, context);
}

uint32_t camusb_dropped_events(CamUsb* transport) { return Shell::DroppedEvents(transport); }

}  // extern "C"
