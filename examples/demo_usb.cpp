/*
 * Finds the USB transport's functions at run time and uses them to open one camera for a callback
 * or to list those plugged in. A name from ParseUsbDevice goes to WithUsbCamera, which opens the
 * camera, wraps its event functions in an EventRoad, calls run and then closes it. Both entry
 * points load the library afresh, and they turn transport failures into a printed line and an exit
 * status.
 */
#include "demo_usb.h"

#include <cstdio>
#include <memory>

#include "camusb.h"
#include "demo_host.h"
#include "demo_text.h"

namespace camsdk_demo {
namespace {

// The transport's results by name; a refused OpenSession by its response code.
std::string UsbResultName(HRESULT hr) {
  if (CAM_IS_DEVICE_RESULT(hr)) return std::string("OpenSession refused: ") + CamResultName(hr);
  return CamUsbResultName(hr);
}

std::string Describe(const std::string& name) { return name.empty() ? "usb" : "usb:" + name; }

}  // namespace

bool ParseUsbDevice(const std::string& text, std::string& name) {
  // rfind at position 0 is a prefix test. "usb:" with nothing after it is refused, while "usb:1:5"
  // gives the name "1:5".
  if (text != "usb" && (text.rfind("usb:", 0) != 0 || text.size() == 4)) return false;
  name = text.size() > 4 ? text.substr(4) : "";
  return true;
}

int WithUsbCamera(const std::string& name,
                  const std::function<int(void* device, const EventRoad& events)>& run) {
  // Declared before the guard that calls close through it, so it is destroyed only after the
  // camera has been closed.
  camsdk_host::HostLibrary library("camusb");
  // decltype takes the pointer's type from the header's declaration, so the types stay in step
  // without linking to the function.
  auto open = library.Find<decltype(&camusb_open_by_name)>("camusb_open_by_name");
  auto device = library.Find<decltype(&camusb_device)>("camusb_device");
  auto close = library.Find<decltype(&camusb_close)>("camusb_close");
  auto status = library.Find<decltype(&camusb_status)>("camusb_status");
  auto setCallback = library.Find<decltype(&camusb_set_event_callback)>("camusb_set_event_callback");
  if (!open || !device || !close || !status || !setCallback) {
    std::printf("demo: cannot load the USB transport: %s\n", library.error().c_str());
    return kExitCannotReach;
  }
  CamUsb* transport = nullptr;
  const HRESULT hr = open(name.c_str(), 0, 0, &transport);
  if (hr != S_OK) {
    std::printf("demo: cannot open %s: 0x%08X %s\n", Describe(name).c_str(),
                static_cast<unsigned>(hr), UsbResultName(hr).c_str());
    // Only the no-camera result gets its own status; a camera that was found but could not be
    // opened counts as out of reach.
    return hr == CAMUSB_E_NO_CAMERA ? kExitNoCamera : kExitCannotReach;
  }
  std::unique_ptr<CamUsb, decltype(close)> opened(transport, close);
  std::printf("demo: opened %s (USB, session open)\n\n", Describe(name).c_str());
  // The lambdas hold references to this function's locals, so neither events nor a copy of it may
  // be used after run returns.
  const EventRoad events{
      [&](CamEventCallback callback, void* context) { return setCallback(transport, callback, context); },
      [&] { return status(transport); }};
  return run(device(transport), events);
}

int ListUsbDevices() {
  camsdk_host::HostLibrary library("camusb");
  auto list = library.Find<decltype(&camusb_list_devices)>("camusb_list_devices");
  auto free = library.Find<decltype(&camusb_free_devices)>("camusb_free_devices");
  if (!list || !free) {
    std::printf("demo: cannot load the USB transport: %s\n", library.error().c_str());
    return kExitCannotReach;
  }
  CamUsbDevice* devices = nullptr;
  uint32_t count = 0;
  const HRESULT hr = list(&devices, &count);
  if (hr != S_OK) {
    std::printf("demo: cannot list the USB cameras: 0x%08X %s\n", static_cast<unsigned>(hr),
                UsbResultName(hr).c_str());
    return kExitCannotReach;
  }
  // Takes over the array before the count is looked at, so it is released on the empty path too.
  std::unique_ptr<CamUsbDevice, decltype(free)> owned(devices, free);
  if (count == 0) {
    std::printf("demo: no USB camera found\n");
    return kExitNoCamera;
  }
  std::printf("demo: %u USB camera%s\n", count, count == 1 ? "" : "s");
  for (uint32_t i = 0; i < count; ++i) {
    const CamUsbDevice& d = devices[i];
    std::string ports;
    // Joins the port numbers with dots: ports 1 and 4 print as 1.4, and a device with no ports
    // shows "-" below.
    for (uint8_t p = 0; p < d.portCount; ++p) ports += (p ? "." : "") + std::to_string(d.ports[p]);
    // The first column is a complete --device argument that ParseUsbDevice accepts. The three
    // strings come from the device, so they pass through Printable.
    std::printf("  --device usb:%u:%u  %04x:%04x  port %s  \"%s\" \"%s\" serial \"%s\"\n", d.bus,
                d.address, d.vendorId, d.productId, ports.empty() ? "-" : ports.c_str(),
                Printable(d.manufacturer).c_str(), Printable(d.product).c_str(),
                Printable(d.serial).c_str());
  }
  return 0;
}

}  // namespace camsdk_demo
