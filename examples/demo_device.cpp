#include "demo_device.h"

#include <cstdio>
#include <memory>
#include <string>

#include "camptpip.h"
#include "demo_host.h"

namespace camsdk_demo {
namespace {

// An array and not a pointer, so that sizeof gives its length: 9 with the null character, 8
// without.
constexpr char kScheme[] = "ptpip://";

// The transport's results by name; a refused OpenSession by its response code.
std::string TransportResultName(HRESULT hr) {
  if (CAM_IS_DEVICE_RESULT(hr)) return std::string("OpenSession refused: ") + CamResultName(hr);
  return CamPtpIpResultName(hr);
}

}  // namespace

bool ParsePtpIpDevice(const std::string& text, std::string& address) {
  // The scheme with nothing after it is refused, and the address is then left as it was. The host
  // and port are not checked here.
  if (text.rfind(kScheme, 0) != 0 || text.size() == sizeof kScheme - 1) return false;
  address = text.substr(sizeof kScheme - 1);
  return true;
}

int WithPtpIpCamera(const std::string& address,
                    const std::function<int(void* device, const EventRoad& events)>& run) {
  camsdk_host::HostLibrary library("camptpip");
  auto connect = library.Find<decltype(&camptpip_connect)>("camptpip_connect");
  auto device = library.Find<decltype(&camptpip_device)>("camptpip_device");
  auto close = library.Find<decltype(&camptpip_close)>("camptpip_close");
  auto status = library.Find<decltype(&camptpip_status)>("camptpip_status");
  auto setCallback = library.Find<decltype(&camptpip_set_event_callback)>("camptpip_set_event_callback");
  if (!connect || !device || !close || !status || !setCallback) {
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
  const EventRoad events{
      [&](CamEventCallback callback, void* context) { return setCallback(transport, callback, context); },
      [&] { return status(transport); }};
  return run(device(transport), events);
}

}  // namespace camsdk_demo
