#include "demo_device.h"

#include <cstdio>
#include <memory>
#include <string>

#include "camptpip.h"
#include "demo_host.h"

namespace camsdk_demo {
namespace {

constexpr char kScheme[] = "ptpip://";

// The transport's results by name; a refused OpenSession by its response code.
std::string TransportResultName(HRESULT hr) {
  if (CAM_IS_DEVICE_RESULT(hr)) return std::string("OpenSession refused: ") + CamResultName(hr);
  return CamPtpIpResultName(hr);
}

}  // namespace

bool ParsePtpIpDevice(const std::string& text, std::string& address) {
  if (text.rfind(kScheme, 0) != 0 || text.size() == sizeof kScheme - 1) return false;
  address = text.substr(sizeof kScheme - 1);
  return true;
}

int WithPtpIpCamera(const std::string& address,
                    const std::function<int(void* device, const WaitEvent& wait)>& run) {
  camsdk_host::HostLibrary library("camptpip");
  auto connect = library.Find<decltype(&camptpip_connect)>("camptpip_connect");
  auto device = library.Find<decltype(&camptpip_device)>("camptpip_device");
  auto close = library.Find<decltype(&camptpip_close)>("camptpip_close");
  auto readEvent = library.Find<decltype(&camptpip_read_event)>("camptpip_read_event");
  if (!connect || !device || !close || !readEvent) {
    std::printf("demo: cannot load the PTP/IP transport: %s\n", library.error().c_str());
    return kExitCannotReach;
  }
  CamPtpIp* transport = nullptr;
  const HRESULT hr = connect(address.c_str(), 0, &transport);
  if (hr != S_OK) {
    std::printf("demo: cannot connect to %s: 0x%08X %s\n", address.c_str(),
                static_cast<unsigned>(hr), TransportResultName(hr).c_str());
    return kExitCannotReach;
  }
  std::unique_ptr<CamPtpIp, decltype(close)> open(transport, close);
  std::printf("demo: connected to ptpip://%s (PTP/IP, session open)\n\n", address.c_str());
  const WaitEvent wait = [&](CamEvent& event, uint32_t timeoutMs) {
    CamPtpIpEvent e = {};
    const HRESULT result = readEvent(transport, &e, timeoutMs);
    if (result == S_OK) event = {e.code, 0, e.transactionId, e.numParams, {e.params[0], e.params[1], e.params[2]}};
    return result;
  };
  return run(device(transport), wait);
}

int WithPtpIpCamera(const std::string& address, const std::function<int(void* device)>& run) {
  return WithPtpIpCamera(address, [&](void* device, const WaitEvent&) { return run(device); });
}

}  // namespace camsdk_demo
