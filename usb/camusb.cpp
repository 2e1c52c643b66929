// The transport's C interface (camusb.h). A CamUsb is the device itself: its first
// member points at the escape interface's table. Its gate orders every call on it; the
// PTP session is the transports' shared one, over the container framing on libusb pipes.
// Nothing is thrown across the interface: running out of memory is E_OUTOFMEMORY.
#include "camusb.h"

#include <memory>
#include <new>
#include <system_error>

#include "container_framing.h"
#include "device.h"
#include "gate.h"
#include "listener.h"
#include "session.h"

namespace {

HRESULT QueryInterface(CamEscapeDevice*, const void*, void** object) {
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}
uint32_t Reference(CamEscapeDevice*) { return 1; }
HRESULT ErrorInfo(CamEscapeDevice*, void** text) {
  if (text) *text = nullptr;
  return E_NOTIMPL;
}
HRESULT Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
               uint8_t* out, uint32_t outSize, uint32_t* actual);

constexpr CamEscapeDeviceVtbl kTable = {QueryInterface, Reference, Reference, ErrorInfo, Escape};

constexpr uint16_t kSessionAlreadyOpen = 0x201E;

uint32_t OrDefault(uint32_t value, uint32_t otherwise) { return value != 0 ? value : otherwise; }

// Runs `body`, turning a failed allocation into E_OUTOFMEMORY.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

namespace {
HRESULT ReadEvent(CamUsb* transport, CamEvent& event, uint32_t timeoutMs);
void Free(CamUsb* transport);
}  // namespace

struct CamUsb {
  const CamEscapeDeviceVtbl* lpVtbl = &kTable;
  camtransport::Gate gate;
  camtransport::Listener listener{
      this, [](void* t, CamEvent& e, uint32_t ms) { return ReadEvent(static_cast<CamUsb*>(t), e, ms); },
      [](void* t) { Free(static_cast<CamUsb*>(t)); }};
  camusb::Selector selector;
  bool detachKernelDriver = false;
  uint32_t operationTimeoutMs = CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS;
  // The connection: the claimed interface, its framing, the PTP session over them.
  std::unique_ptr<camusb::LibusbPipes> pipes;
  std::unique_ptr<camusb::ContainerFraming> framing;
  std::unique_ptr<camtransport::Session> session;
  HRESULT status = S_OK;  // what the latest (re)open left, when it failed

  // A fresh session in place of the old one.
  HRESULT Connect() {
    const bool broken = FAILED(Status());
    Disconnect();
    std::unique_ptr<camusb::LibusbPipes> newPipes;
    if (HRESULT hr = camusb::OpenPipes(selector, detachKernelDriver, newPipes); FAILED(hr))
      return status = hr;
    auto newFraming = std::make_unique<camusb::ContainerFraming>(*newPipes);
    auto newSession = std::make_unique<camtransport::Session>(*newFraming);
    const camtransport::Deadline deadline = camtransport::After(operationTimeoutMs);
    if (broken) {
      // What the camera still holds of the transaction that broke (an answer not read, a
      // halt) would be taken for the new session's: Device Reset and the halts cleared.
      newPipes->DeviceReset(deadline);
      newPipes->ClearHalts(deadline);
    }
    HRESULT hr = newSession->Open(deadline);
    if (hr == CAM_DEVICE_RESULT(kSessionAlreadyOpen)) {
      // A session left open (by a host that broke off, or crashed): Device Reset ends it.
      newPipes->DeviceReset(deadline);
      newSession = std::make_unique<camtransport::Session>(*newFraming);
      hr = newSession->Open(deadline);
    }
    if (FAILED(hr)) return status = hr;
    pipes = std::move(newPipes);
    framing = std::move(newFraming);
    session = std::move(newSession);
    return status = S_OK;
  }
  // CloseSession (bounded by the operation timeout, when in sync), then the interface.
  void Disconnect() {
    if (session) session->Close(operationTimeoutMs);
    session.reset();
    framing.reset();
    pipes.reset();
  }
  HRESULT Status() const { return session ? session->status() : status; }
};

namespace {

HRESULT ReadEvent(CamUsb* transport, CamEvent& event, uint32_t timeoutMs) {
  return Guarded([&] {
    auto current = [transport](HRESULT& hr, uint32_t& packetTimeoutMs) {
      packetTimeoutMs = transport->operationTimeoutMs;
      if (!transport->session) hr = transport->status;
      return transport->session.get();
    };
    return transport->gate.ReadEvent(current, event, timeoutMs);
  });
}

// CloseSession, the interface, the transport: once its listener has stopped.
void Free(CamUsb* transport) {
  {
    camtransport::Gate::Hold hold(transport->gate);
    try {
      transport->Disconnect();
    } catch (const std::bad_alloc&) {
    }
  }
  delete transport;
}

HRESULT Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
               uint8_t* out, uint32_t outSize, uint32_t* actual) {
  CamUsb* t = reinterpret_cast<CamUsb*>(self);
  if (!t) return E_INVALIDARG;
  camtransport::Gate::Hold hold(t->gate);
  if (code == CAM_ESCAPE_PTP_VENDOR_COMMAND && actual) *actual = 0;
  if (!t->session) return code == CAM_ESCAPE_PTP_VENDOR_COMMAND ? t->status : E_NOTIMPL;
  return Guarded([&] {
    return t->session->Escape(code, in, inSize, out, outSize, actual, t->operationTimeoutMs);
  });
}

}  // namespace

extern "C" {

HRESULT camusb_list_devices(CamUsbDevice** devicesOut, uint32_t* countOut) {
  return Guarded([&] { return camusb::ListDevices(devicesOut, countOut); });
}

void camusb_free_devices(CamUsbDevice* devices) { std::free(devices); }

HRESULT camusb_open(uint8_t bus, uint8_t address, const char* serial, uint32_t flags,
                    CamUsb** transport) {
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
    const HRESULT hr = t->Connect();
    if (FAILED(hr)) return hr;
    *transport = t.release();
    return S_OK;
  });
}

void camusb_close(CamUsb* transport) {
  if (!transport) return;
  // From the transport's own event callback: closed on the listener's thread when the
  // callback has returned.
  if (transport->listener.OnItsThread()) return transport->listener.CloseFromCallback();
  transport->listener.Stop();
  Free(transport);
}

void* camusb_device(CamUsb* transport) { return transport; }

HRESULT camusb_set_timeout(CamUsb* transport, uint32_t operationTimeoutMs) {
  if (!transport) return E_INVALIDARG;
  camtransport::Gate::Hold hold(transport->gate);
  transport->operationTimeoutMs = OrDefault(operationTimeoutMs, CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS);
  return S_OK;
}

HRESULT camusb_status(CamUsb* transport) {
  if (!transport) return E_INVALIDARG;
  camtransport::Gate::Hold hold(transport->gate);
  return transport->Status();
}

HRESULT camusb_reconnect(CamUsb* transport) {
  if (!transport) return E_INVALIDARG;
  camtransport::Gate::Hold hold(transport->gate);
  return Guarded([&] { return transport->Connect(); });
}

HRESULT camusb_read_event(CamUsb* transport, CamEvent* event, uint32_t timeoutMs) {
  if (!transport || !event) return E_INVALIDARG;
  return ReadEvent(transport, *event, timeoutMs);
}

HRESULT camusb_set_event_callback(CamUsb* transport, CamEventCallback callback, void* context) {
  if (!transport) return E_INVALIDARG;
  try {
    transport->listener.Set(callback, context);
    return S_OK;
  } catch (const std::system_error&) {  // no thread could be started
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

uint32_t camusb_dropped_events(CamUsb* transport) {
  if (!transport) return 0;
  camtransport::Gate::Hold hold(transport->gate);
  return transport->session ? transport->session->dropped() : 0;
}

}  // extern "C"
