#include "demo_device.h"

#include <cstdio>


namespace camsdk_demo {
namespace {

constexpr char kPtpIp[] = "ptpip://";

bool IsPtpIp(const std::string& text) { return text.rfind(kPtpIp, 0) == 0; }

}  // namespace

const char* const kDeviceHelp =
    "--device DEVICE   the camera to drive (default: the simulated camera, in-process):\n"
    "  ptpip://HOST[:PORT]  a camera over PTP/IP (default port 15740), through the\n"
    "                   transport library (camptpip), e.g. camsim-server; --fault does\n"
    "                   not apply, and what the camera holds is not shown\n";

DemoDevice::~DemoDevice() {
  if (transport_) closeTransport_(transport_);
  camsim_destroy(camera_);
}

bool DemoDevice::Known(const std::string& text) {
  return text.empty() || (IsPtpIp(text) && text.size() > sizeof kPtpIp - 1);
}

bool DemoDevice::Open(const std::string& text) {
  if (!IsPtpIp(text)) {
    camera_ = camsim_create();
    device_ = camsim_device(camera_);
    description_ = "the simulated camera";
    if (!camera_) std::printf("demo: cannot create the simulated camera\n");
    return camera_ != nullptr;
  }
  const std::string address = text.substr(sizeof kPtpIp - 1);
  description_ = "the camera at ptpip://" + address;
  transportLibrary_ = std::make_unique<camsdk_host::HostLibrary>("camptpip");
  auto connect = transportLibrary_->Find<decltype(&camptpip_connect)>("camptpip_connect");
  auto deviceOf = transportLibrary_->Find<decltype(&camptpip_device)>("camptpip_device");
  auto close = transportLibrary_->Find<decltype(&camptpip_close)>("camptpip_close");
  if (!connect || !deviceOf || !close) {
    std::printf("demo: cannot load the PTP/IP transport: %s\n", transportLibrary_->error().c_str());
    return false;
  }
  CamPtpIp* transport = nullptr;
  const HRESULT hr = connect(address.c_str(), 0, &transport);
  if (hr != S_OK) {
    std::printf("demo: cannot connect to %s: 0x%08X\n", address.c_str(), static_cast<unsigned>(hr));
    return false;
  }
  transport_ = transport;
  closeTransport_ = close;
  device_ = deviceOf(transport);
  return true;
}

}  // namespace camsdk_demo
