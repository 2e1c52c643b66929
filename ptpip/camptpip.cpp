// The transport's C interface (camptpip.h). A CamPtpIp is the device itself: its first
// member points at the escape interface's table. One lock serialises every call on it.
// Nothing is thrown across the interface: running out of memory is E_OUTOFMEMORY.
#include "camptpip.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "address.h"
#include "connection.h"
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

}  // namespace

struct CamPtpIp {
  const CamEscapeDeviceVtbl* lpVtbl = &kTable;
  std::mutex lock;
  std::string host;
  uint16_t port = 0;
  uint32_t connectTimeoutMs = CAMPTPIP_DEFAULT_CONNECT_TIMEOUT_MS;
  uint32_t operationTimeoutMs = CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS;
  std::unique_ptr<camptpip::SocketWire> wire;
  std::unique_ptr<camptpip::Connection> connection;
  HRESULT status = S_OK;  // what the latest (re)connect left, when it failed

  // A fresh connection in place of the old one.
  HRESULT Connect() {
    if (connection) connection->Close(operationTimeoutMs);
    Drop();
    auto newWire = std::make_unique<camptpip::SocketWire>(host, port);
    auto newConnection = std::make_unique<camptpip::Connection>(*newWire);
    const HRESULT hr = newConnection->Open(camptpip::After(connectTimeoutMs));
    if (FAILED(hr)) {
      newWire->Shut();
      return status = hr;
    }
    wire = std::move(newWire);
    connection = std::move(newConnection);
    return status = S_OK;
  }
  void Drop() {
    connection.reset();
    wire.reset();
  }
  HRESULT Status() const { return connection ? connection->status() : status; }
};

namespace {

HRESULT Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
               uint8_t* out, uint32_t outSize, uint32_t* actual) {
  CamPtpIp* t = reinterpret_cast<CamPtpIp*>(self);
  if (!t) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(t->lock);
  if (code == camptpip::kEscapePtpVendorCommand && actual) *actual = 0;
  if (!t->connection) return code == camptpip::kEscapePtpVendorCommand ? t->status : E_NOTIMPL;
  return Guarded([&] {
    return t->connection->Escape(code, in, inSize, out, outSize, actual, t->operationTimeoutMs);
  });
}

}  // namespace

extern "C" {

HRESULT camptpip_connect(const char* address, uint32_t connectTimeoutMs, CamPtpIp** transport) {
  if (!transport) return E_INVALIDARG;
  *transport = nullptr;
  return Guarded([&] {
    auto t = std::make_unique<CamPtpIp>();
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
  {
    std::lock_guard<std::mutex> hold(transport->lock);
    if (transport->connection) {
      try {
        transport->connection->Close(transport->operationTimeoutMs);
      } catch (const std::bad_alloc&) {
      }
    }
    transport->Drop();
  }
  delete transport;
}

void* camptpip_device(CamPtpIp* transport) { return transport; }

HRESULT camptpip_set_timeout(CamPtpIp* transport, uint32_t operationTimeoutMs) {
  if (!transport) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(transport->lock);
  transport->operationTimeoutMs = OrDefault(operationTimeoutMs, CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS);
  return S_OK;
}

HRESULT camptpip_status(CamPtpIp* transport) {
  if (!transport) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(transport->lock);
  return transport->Status();
}

HRESULT camptpip_reconnect(CamPtpIp* transport) {
  if (!transport) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(transport->lock);
  return Guarded([&] { return transport->Connect(); });
}

HRESULT camptpip_read_event(CamPtpIp* transport, CamPtpIpEvent* event, uint32_t timeoutMs) {
  if (!transport || !event) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(transport->lock);
  if (!transport->connection) return transport->status;
  return Guarded([&] {
    return transport->connection->ReadEvent(*event, timeoutMs, transport->operationTimeoutMs);
  });
}

uint32_t camptpip_dropped_events(CamPtpIp* transport) {
  if (!transport) return 0;
  std::lock_guard<std::mutex> hold(transport->lock);
  return transport->connection ? transport->connection->dropped() : 0;
}

}  // extern "C"
