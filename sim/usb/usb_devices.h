// The simulated cameras plugged in as USB devices, for a program that runs
// under umockdev's preload (camsim-usb, or a test): a umockdev testbed, one device per
// camera whose descriptors announce the still-image interface (class 6, subclass 1,
// protocol 1; bulk-in 0x81, bulk-out 0x02, interrupt-in 0x83), and the usbfs ioctls of
// its device node answered by handlers that umockdev calls on a thread of its own. libusb
// then runs its real Linux code (udev, sysfs, usbfs URBs) against usb_camera.h's camera.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/usb/usb_camera.h"

namespace camsim {

// The usbfs capabilities word of a current kernel (one URB a transfer), and one that
// makes libusb split bulk transfers into 16 KiB URBs with continuation flags.
inline constexpr uint32_t kCapabilitiesCurrent = 0x1f;
inline constexpr uint32_t kCapabilitiesSplit = 0x2;

inline constexpr uint16_t kUsbVendor = 0xFFFF;  // no vendor's ID: the simulated camera's
inline constexpr uint16_t kUsbProduct = 0x5D01;

class UsbDevices {
 public:
  explicit UsbDevices(uint32_t capabilities = kCapabilitiesCurrent);
  ~UsbDevices();
  UsbDevices(const UsbDevices&) = delete;
  UsbDevices& operator=(const UsbDevices&) = delete;

  // False, with the reason, when the testbed could not be made (no preload).
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Plugs `camera` in as a new device on bus 1 (addresses from 2 up), with `serial` as
  // its serial string (empty: a device that fails to answer its string requests); -1
  // when it cannot. The device raises a hot-plug arrival in a program that listens.
  int Plug(CamSim& camera, const std::string& serial);
  // Sends the device's remove uevent and takes it away; its node answers ENODEV after.
  void Unplug(int device);

  UsbCamera& camera(int device);
  uint8_t address(int device) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

}  // namespace camsim
