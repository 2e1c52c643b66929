// Finding cameras with libusb: the devices with a still-image interface, their
// descriptions, and opening one as pipes.
#pragma once

#include <memory>
#include <string>

#include "camusb.h"
#include "usb/libusb_pipes.h"

namespace camusb {

// Which camera to open: bus and address when both are set, else the serial, else the first.
struct Selector {
  uint8_t bus = 0, address = 0;
  std::string serial;
  bool bySerial = false;
};

HRESULT ListDevices(CamUsbDevice** devicesOut, uint32_t* countOut);

// Opens the selected camera's interface as pipes (their interrupt transfer submitted);
// the strings of a selection by serial are read by `deadline`.
HRESULT OpenPipes(const Selector& selector, bool detachKernelDriver, camtransport::Deadline deadline,
                  std::unique_ptr<LibusbPipes>& pipes);

}  // namespace camusb
