// The transport's C interface (camptpip.h). A CamPtpIp is the device itself: its first
// member points at the escape interface's table. Its gate orders every call on it; the
// PTP session is the transports' shared one, over PTP/IP framing on two sockets.
// Nothing is thrown across the interface: running out of memory is E_OUTOFMEMORY.
#include "camptpip.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "address.h"
#include "gate.h"
#include "identity.h"
#include "listener.h"
#include "ptpip_framing.h"
#include "session.h"
#include "socket_wire.h"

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

// This host, as it introduces itself unless told otherwise.
constexpr uint8_t kDefaultGuid[16] = {0x63, 0x61, 0x6D, 0x73, 0x64, 0x6B, 0x2D, 0x70,
                                      0x74, 0x70, 0x69, 0x70, 0x00, 0x00, 0x00, 0x04};
constexpr char kDefaultName[] = "camsdk";

// The host's identity as the wire carries it; false for a name that is not UTF-8 of at
// most CAMPTPIP_MAX_NAME_UNITS - 1 units.
bool FromHost(const CamPtpIpIdentity& host, camptpip::Identity& identity) {
  std::copy(host.guid, host.guid + 16, identity.guid);
  const char* end = static_cast<const char*>(std::memchr(host.name, 0, sizeof host.name));
  return end && camptpip::Utf8ToUnits(host.name, identity.name, CAMPTPIP_MAX_NAME_UNITS);
}

}  // namespace

namespace {
HRESULT ReadEvent(CamPtpIp* transport, CamEvent& event, uint32_t timeoutMs);
void Free(CamPtpIp* transport);
}  // namespace

struct CamPtpIp {
  const CamEscapeDeviceVtbl* lpVtbl = &kTable;
  camtransport::Gate gate;
  camtransport::Listener listener{
      this, [](void* t, CamEvent& e, uint32_t ms) { return ReadEvent(static_cast<CamPtpIp*>(t), e, ms); },
      [](void* t) { Free(static_cast<CamPtpIp*>(t)); }};
  std::string host;
  uint16_t port = 0;
  uint32_t connectTimeoutMs = CAMPTPIP_DEFAULT_CONNECT_TIMEOUT_MS;
  uint32_t operationTimeoutMs = CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS;
  camptpip::Identity identity;  // this host's
  camptpip::Identity camera;    // from the latest Init Command Ack
  // The connection: its sockets, its framing, the PTP session over them.
  std::unique_ptr<camptpip::SocketWire> wire;
  std::unique_ptr<camptpip::Framing> framing;
  std::unique_ptr<camtransport::Session> session;
  HRESULT status = S_OK;  // what the latest (re)connect left, when it failed

  // A fresh connection in place of the old one.
  HRESULT Connect() {
    Disconnect();
    auto newWire = std::make_unique<camptpip::SocketWire>(host, port);
    auto newFraming = std::make_unique<camptpip::Framing>(*newWire);
    auto newSession = std::make_unique<camtransport::Session>(*newFraming);
    const camtransport::Deadline deadline = camtransport::After(connectTimeoutMs);
    HRESULT hr = newFraming->Handshake(identity, deadline);
    if (SUCCEEDED(hr)) hr = newSession->Open(deadline);
    if (FAILED(hr)) {
      newWire->Shut();
      return status = hr;
    }
    camera = newFraming->camera();
    wire = std::move(newWire);
    framing = std::move(newFraming);
    session = std::move(newSession);
    return status = S_OK;
  }
  // CloseSession (bounded by the operation timeout, when in sync), then the sockets.
  void Disconnect() {
    if (session) session->Close(operationTimeoutMs);
    session.reset();
    framing.reset();
    wire.reset();
  }
  HRESULT Status() const { return session ? session->status() : status; }
};

namespace {

HRESULT ReadEvent(CamPtpIp* transport, CamEvent& event, uint32_t timeoutMs) {
  return Guarded([&] {
    auto current = [transport](HRESULT& hr, uint32_t& packetTimeoutMs) {
      packetTimeoutMs = transport->operationTimeoutMs;
      if (!transport->session) hr = transport->status;
      return transport->session.get();
    };
    return transport->gate.ReadEvent(current, event, timeoutMs);
  });
}

// CloseSession, the sockets, the transport: once its listener has stopped.
void Free(CamPtpIp* transport) {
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
  CamPtpIp* t = reinterpret_cast<CamPtpIp*>(self);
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

HRESULT camptpip_default_identity(CamPtpIpIdentity* identity) {
  if (!identity) return E_INVALIDARG;
  *identity = {};
  std::copy(kDefaultGuid, kDefaultGuid + 16, identity->guid);
  std::copy(kDefaultName, kDefaultName + sizeof kDefaultName, identity->name);
  return S_OK;
}

HRESULT camptpip_connect(const char* address, uint32_t connectTimeoutMs, CamPtpIp** transport) {
  return camptpip_connect_as(address, connectTimeoutMs, nullptr, transport);
}

HRESULT camptpip_connect_as(const char* address, uint32_t connectTimeoutMs,
                            const CamPtpIpIdentity* host, CamPtpIp** transport) {
  if (!transport) return E_INVALIDARG;
  *transport = nullptr;
  return Guarded([&] {
    auto t = std::make_unique<CamPtpIp>();
    CamPtpIpIdentity defaults;
    camptpip_default_identity(&defaults);
    if (!FromHost(host ? *host : defaults, t->identity)) return E_INVALIDARG;
    if (!camptpip::ParseAddress(address, t->host, t->port)) return E_INVALIDARG;
    t->connectTimeoutMs = OrDefault(connectTimeoutMs, CAMPTPIP_DEFAULT_CONNECT_TIMEOUT_MS);
    const HRESULT hr = t->Connect();
    if (FAILED(hr)) return hr;
    *transport = t.release();
    return S_OK;
  });
}

void camptpip_close(CamPtpIp* transport) {
  if (!transport) return;
  // From the transport's own event callback: closed on the listener's thread when the
  // callback has returned.
  if (transport->listener.OnItsThread()) return transport->listener.CloseFromCallback();
  transport->listener.Stop();
  Free(transport);
}

void* camptpip_device(CamPtpIp* transport) { return transport; }

HRESULT camptpip_camera_identity(CamPtpIp* transport, CamPtpIpIdentity* camera) {
  if (!transport || !camera) return E_INVALIDARG;
  camtransport::Gate::Hold hold(transport->gate);
  *camera = {};
  std::copy(transport->camera.guid, transport->camera.guid + 16, camera->guid);
  camptpip::UnitsToUtf8(transport->camera.name, camera->name, sizeof camera->name);
  camera->protocolVersion = transport->camera.version;
  return S_OK;
}

HRESULT camptpip_set_timeout(CamPtpIp* transport, uint32_t operationTimeoutMs) {
  if (!transport) return E_INVALIDARG;
  camtransport::Gate::Hold hold(transport->gate);
  transport->operationTimeoutMs = OrDefault(operationTimeoutMs, CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS);
  return S_OK;
}

HRESULT camptpip_status(CamPtpIp* transport) {
  if (!transport) return E_INVALIDARG;
  camtransport::Gate::Hold hold(transport->gate);
  return transport->Status();
}

HRESULT camptpip_reconnect(CamPtpIp* transport) {
  if (!transport) return E_INVALIDARG;
  camtransport::Gate::Hold hold(transport->gate);
  return Guarded([&] { return transport->Connect(); });
}

HRESULT camptpip_read_event(CamPtpIp* transport, CamEvent* event, uint32_t timeoutMs) {
  if (!transport || !event) return E_INVALIDARG;
  return ReadEvent(transport, *event, timeoutMs);
}

HRESULT camptpip_set_event_callback(CamPtpIp* transport, CamEventCallback callback,
                                    void* context) {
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

uint32_t camptpip_dropped_events(CamPtpIp* transport) {
  if (!transport) return 0;
  camtransport::Gate::Hold hold(transport->gate);
  return transport->session ? transport->session->dropped() : 0;
}

}  // extern "C"
