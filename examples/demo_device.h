// Which camera the demo drives (--device), and opening it:
//   (default)              the simulated camera, in-process (camsim.h)
//   ptpip://HOST[:PORT]    a camera over PTP/IP through the transport (camptpip.h), loaded
//                          at run time like the SDK's libraries; e.g. camsim-server
#pragma once

#include <memory>
#include <string>

#include "camptpip.h"
#include "camsim.h"
#include "host_library.h"

namespace camsdk_demo {

// The --device lines of the demo's help.
extern const char* const kDeviceHelp;

class DemoDevice {
 public:
  DemoDevice() = default;
  ~DemoDevice();
  DemoDevice(const DemoDevice&) = delete;
  DemoDevice& operator=(const DemoDevice&) = delete;

  // True when `text` names a device this demo knows ("" is the default).
  static bool Known(const std::string& text);

  // Opens the device `text` names; false with a reason printed when it cannot.
  bool Open(const std::string& text);

  // What goes in CamSession.device.
  void* device() const { return device_; }
  // The simulated camera when it runs in this process (its state can be shown), else null.
  CamSim* camera() const { return camera_; }
  // How the device was named, for the output.
  const std::string& description() const { return description_; }

 private:
  void* device_ = nullptr;
  CamSim* camera_ = nullptr;
  std::unique_ptr<camsdk_host::HostLibrary> transportLibrary_;
  CamPtpIp* transport_ = nullptr;
  decltype(&camptpip_close) closeTransport_ = nullptr;
  std::string description_;
};

}  // namespace camsdk_demo
