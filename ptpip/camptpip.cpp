// The transport's C interface (camptpip.h). A CamPtpIp is the device itself: its first
// member points at the escape interface's table. Its gate orders every call on it; the
// PTP session is the transports' shared one, over PTP/IP framing on two sockets. What
// every transport's C interface does alike is transport/device_shell.h's; here are
// connecting (the address, the handshake, the identities) and what PTP/IP keeps.
#include "camptpip.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ptpip/address.h"
#include "ptpip/identity.h"
#include "ptpip/ptpip_framing.h"
#include "ptpip/socket_channels.h"
#include "transport/connection.h"
#include "transport/device_shell.h"
#include "transport/session.h"

namespace {

using Shell = camtransport::Shell<CamPtpIp>;
using Link = camtransport::Connection<camptpip::SocketChannels, camptpip::PtpIpFraming>;
using camtransport::Guarded;

// This host, as it introduces itself unless told otherwise.
constexpr uint8_t kDefaultGuid[16] = {0x63, 0x61, 0x6D, 0x73, 0x64, 0x6B, 0x2D, 0x70,
                                      0x74, 0x70, 0x69, 0x70, 0x00, 0x00, 0x00, 0x04};
constexpr char kDefaultName[] = "camsdk";

// The host's identity as the wire carries it; false for a name that is not UTF-8 of at
// most CAMPTPIP_MAX_NAME_UNITS - 1 units.
bool FromHost(const CamPtpIpIdentity& host, camptpip::Identity& identity) {
  std::copy(std::begin(host.guid), std::end(host.guid), identity.guid);
  const char* end = static_cast<const char*>(std::memchr(host.name, 0, sizeof host.name));
  return end && camptpip::Utf8ToUnits(host.name, identity.name, CAMPTPIP_MAX_NAME_UNITS);
}

}  // namespace

struct CamPtpIp {
  const CamEscapeDeviceVtbl* lpVtbl = &Shell::kTable;
  camtransport::Gate gate{camtransport::kEventsApart};  // events on their own connection
  camtransport::Listener listener{this, Shell::ListenerRead(), Shell::ListenerClose()};
  std::string host;
  uint16_t port = 0;
  uint32_t connectTimeoutMs = CAMPTPIP_DEFAULT_CONNECT_TIMEOUT_MS;
  std::atomic<uint32_t> operationTimeoutMs{CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS};
  camptpip::Identity identity;  // this host's
  camptpip::Identity camera;    // from the latest Init Command Ack
  camptpip::Wake wake;          // the host's cancel; outlives every connection
  // The connection: its sockets, its framing, the PTP session over them.
  camtransport::Connection<camptpip::SocketChannels, camptpip::PtpIpFraming> connection;
  HRESULT status = S_OK;  // what the latest (re)connect left, when it failed

  // A fresh connection in place of the old one.
  HRESULT Connect() {
    Disconnect();
    Link fresh(std::make_unique<camptpip::SocketChannels>(host, port, &wake));
    const camtransport::Deadline deadline = camtransport::After(connectTimeoutMs);
    HRESULT hr = fresh.framing->Handshake(identity, deadline);
    if (SUCCEEDED(hr)) hr = fresh.session->Open(deadline);
    if (FAILED(hr)) {
      fresh.road->Shut();
      return status = hr;
    }
    camera = fresh.framing->camera();
    connection = std::move(fresh);
    return status = S_OK;
  }
  // CloseSession (bounded by the operation timeout, when in sync), then the sockets.
  void Disconnect() { connection.Close(operationTimeoutMs); }
  bool Cancelled() const { return wake.raised(); }
};

extern "C" {

HRESULT camptpip_default_identity(CamPtpIpIdentity* identity) {
  if (!identity) return E_INVALIDARG;
  *identity = {};
  std::copy(std::begin(kDefaultGuid), std::end(kDefaultGuid), identity->guid);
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
    t->connectTimeoutMs = camtransport::OrDefault(connectTimeoutMs, CAMPTPIP_DEFAULT_CONNECT_TIMEOUT_MS);
    const HRESULT hr = t->Connect();
    if (FAILED(hr)) return hr;
    *transport = t.release();
    return S_OK;
  });
}

void camptpip_close(CamPtpIp* transport) { Shell::Close(transport); }

void* camptpip_device(CamPtpIp* transport) { return transport; }

HRESULT camptpip_camera_identity(CamPtpIp* transport, CamPtpIpIdentity* camera) {
  if (!transport || !camera) return E_INVALIDARG;
  camtransport::Gate::Turn turn(transport->gate);
  *camera = {};
  std::copy(std::begin(transport->camera.guid), std::end(transport->camera.guid), camera->guid);
  camptpip::UnitsToUtf8(transport->camera.name, camera->name, sizeof camera->name);
  camera->protocolVersion = transport->camera.version;
  return S_OK;
}

HRESULT camptpip_set_timeout(CamPtpIp* transport, uint32_t operationTimeoutMs) {
  return Shell::SetTimeout(transport, operationTimeoutMs, CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS);
}

HRESULT camptpip_set_cancel(CamPtpIp* transport, int32_t cancel) {
  if (!transport) return E_INVALIDARG;
  transport->wake.Set(cancel != 0);  // takes no turn: it must reach a call that holds one
  return S_OK;
}

HRESULT camptpip_status(CamPtpIp* transport) { return Shell::Status(transport); }

HRESULT camptpip_reconnect(CamPtpIp* transport) { return Shell::Reconnect(transport); }

HRESULT camptpip_read_event(CamPtpIp* transport, CamEvent* event, uint32_t timeoutMs) {
  return Shell::ReadEventFor(transport, event, timeoutMs);
}

HRESULT camptpip_set_event_callback(CamPtpIp* transport, CamEventCallback callback,
                                    void* context) {
  return Shell::SetEventCallback(transport, callback, context);
}

uint32_t camptpip_dropped_events(CamPtpIp* transport) { return Shell::DroppedEvents(transport); }

}  // extern "C"
