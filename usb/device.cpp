// The still-image interface of a device's active (else first) configuration, and the
// strings of its device descriptor, each read into a bounded buffer.
#include "usb/device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "usb/string_descriptor.h"
#include "wire/cursor.h"

namespace camusb {
namespace {

using camtransport::Deadline;

// What the strings of one listed device may take (libusb's own limit for a request).
constexpr uint32_t kListingMs = 1000;

// An address of 0 means the endpoint was not found: endpoint 0 is the control endpoint, so no bulk
// or interrupt endpoint can have it. packetSize is that of the bulk-in endpoint.
struct Interface {
  int number = -1;
  uint8_t bulkIn = 0, bulkOut = 0, interruptIn = 0;
  size_t packetSize = 0;
};

// The still-image interface, if the device has one (its endpoints as it lists them).
bool FindStillImage(libusb_device* device, Interface& found) {
  libusb_config_descriptor* config = nullptr;
  // A device that is not configured has no active descriptor, so the configuration at index 0 is
  // tried next.
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
      libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
    return false;
  bool ok = false;
  for (uint8_t i = 0; i < config->bNumInterfaces && !ok; ++i) {
    const libusb_interface& interface = config->interface[i];
    for (int a = 0; a < interface.num_altsetting && !ok; ++a) {
      const libusb_interface_descriptor& d = interface.altsetting[a];
      if (d.bInterfaceClass != LIBUSB_CLASS_IMAGE || d.bInterfaceSubClass != 1 ||
          d.bInterfaceProtocol != 1)
        continue;
      // Callers may pass the same `found` for one device after another. It is cleared because the
      // tests below take the first endpoint of each kind by finding its field still 0.
      found = Interface{};
      found.number = d.bInterfaceNumber;
      for (uint8_t e = 0; e < d.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = d.endpoint[e];
        const bool in = ep.bEndpointAddress & LIBUSB_ENDPOINT_IN;
        const int type = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
        if (type == LIBUSB_TRANSFER_TYPE_BULK && in && !found.bulkIn) {
          found.bulkIn = ep.bEndpointAddress;
          // The low 11 bits hold the packet size and the bits above them the extra transactions of
          // high-speed endpoints: 0x0200 gives 512. Bulk reads are sized in multiples of it.
          found.packetSize = ep.wMaxPacketSize & 0x7FF;
        } else if (type == LIBUSB_TRANSFER_TYPE_BULK && !in && !found.bulkOut) {
          found.bulkOut = ep.bEndpointAddress;
        } else if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && !found.interruptIn) {
          found.interruptIn = ep.bEndpointAddress;
        }
      }
      // The match is by class alone, so a device lacking one of the three endpoints is still
      // listed; OpenPipes is what refuses it.
      ok = true;
    }
  }
  libusb_free_config_descriptor(config);
  return ok;
}

// libusb's timeout for a request due by `deadline` (its 0 is "no limit").
unsigned int TimeoutFor(Deadline deadline) { return std::max<uint32_t>(MillisecondsLeft(deadline), 1); }

// A string descriptor in the device's first language, by `deadline`; "" when it does not
// answer.
void ReadString(libusb_device_handle* handle, uint8_t index, uint16_t language, Deadline deadline,
                char (&into)[CAMUSB_MAX_STRING]) {
  into[0] = '\0';
  // Index 0 in a device descriptor means there is no such string. The deadline is checked first
  // because TimeoutFor would still grant a late request 1 ms.
  if (!handle || index == 0 || camtransport::Clock::now() >= deadline) return;
  // A descriptor gives its own length in one byte, so 255 bytes hold the longest.
  uint8_t descriptor[255];
  // The request's value has the descriptor type in its high byte and the index in its low one:
  // string 2 is 0x0302.
  const int n = libusb_control_transfer(handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                        static_cast<uint16_t>(LIBUSB_DT_STRING << 8 | index), language,
                                        descriptor, sizeof descriptor, TimeoutFor(deadline));
  if (n > 0) StringOfDescriptor(descriptor, static_cast<size_t>(n), into, sizeof into);
}

// The first language of the device's string descriptor 0 (0: none answered).
uint16_t FirstLanguage(libusb_device_handle* handle, Deadline deadline) {
  uint8_t languages[255];
  const int n = handle ? libusb_control_transfer(handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                                 LIBUSB_DT_STRING << 8, 0, languages, sizeof languages,
                                                 TimeoutFor(deadline))
                       : 0;
  // The language ids start after the length and type bytes, so an answer of 04 03 09 04 gives
  // 0x0409. A failed transfer's negative count becomes an empty reader, whose result is 0.
  return wire::Reader<>(languages, static_cast<size_t>(std::max(n, 0))).U16(2);  // 0 when short
}

// The fields that need no open device are filled first, so a device that cannot be opened is still
// described, with empty strings. The language request and the three strings share one deadline.
void Describe(libusb_device* device, const libusb_device_descriptor& d, Deadline deadline,
              CamUsbDevice& out) {
  out = CamUsbDevice{};
  out.bus = libusb_get_bus_number(device);
  out.address = libusb_get_device_address(device);
  const int ports = libusb_get_port_numbers(device, out.ports, CAMUSB_MAX_PORTS);
  out.portCount = static_cast<uint8_t>(ports > 0 ? ports : 0);
  out.vendorId = d.idVendor;
  out.productId = d.idProduct;
  libusb_device_handle* handle = nullptr;
  if (libusb_open(device, &handle) != LIBUSB_SUCCESS) return;
  if (const uint16_t language = FirstLanguage(handle, deadline)) {
    ReadString(handle, d.iManufacturer, language, deadline, out.manufacturer);
    ReadString(handle, d.iProduct, language, deadline, out.product);
    ReadString(handle, d.iSerialNumber, language, deadline, out.serial);
  }
  libusb_close(handle);
}

// A libusb context and its device list, freed together.
struct Devices {
  libusb_context* context = nullptr;
  libusb_device** list = nullptr;
  ssize_t count = 0;
  HRESULT Open() {
    // The context is nulled so that the destructor does not exit one that was never set up.
    if (libusb_init(&context) != LIBUSB_SUCCESS) return context = nullptr, CAMUSB_E_NO_USB;
    count = libusb_get_device_list(context, &list);
    if (count < 0) {
      const HRESULT hr = count == LIBUSB_ERROR_NO_MEM ? E_OUTOFMEMORY : CAMUSB_E_NO_USB;
      // With the error code replaced by 0, `count` is never negative for a later loop.
      count = 0;
      return hr;
    }
    return S_OK;
  }
  ~Devices() {
    // The 1 also drops the list's reference on each device, which has to happen while the context
    // still exists.
    if (list) libusb_free_device_list(list, 1);
    if (context) libusb_exit(context);
  }
};

// Serves both opening a device and claiming its interface.
HRESULT FromOpen(int error) {
  switch (error) {
    case LIBUSB_ERROR_ACCESS: return CAMUSB_E_ACCESS;
    case LIBUSB_ERROR_BUSY: return CAMUSB_E_BUSY;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return CAMUSB_E_NO_CAMERA;
    case LIBUSB_ERROR_NO_MEM: return E_OUTOFMEMORY;
    default: return CAMUSB_E_CLOSED;
  }
}

}  // namespace

// Finding no camera is a success with a null list and a count of 0. Otherwise the caller receives
// one malloc'd block.
HRESULT ListDevices(CamUsbDevice** devicesOut, uint32_t* countOut) {
  if (!devicesOut || !countOut) return E_INVALIDARG;
  *devicesOut = nullptr;
  *countOut = 0;
  Devices devices;
  if (HRESULT hr = devices.Open(); FAILED(hr)) return hr;
  std::vector<CamUsbDevice> found;
  for (ssize_t i = 0; i < devices.count; ++i) {
    libusb_device_descriptor d;
    Interface interface;
    if (libusb_get_device_descriptor(devices.list[i], &d) != LIBUSB_SUCCESS ||
        !FindStillImage(devices.list[i], interface))
      continue;
    // The limit starts afresh for each device, so three silent cameras can take about three
    // seconds.
    Describe(devices.list[i], d, camtransport::After(kListingMs), found.emplace_back());
  }
  if (found.empty()) return S_OK;
  auto* block = static_cast<CamUsbDevice*>(std::malloc(found.size() * sizeof(CamUsbDevice)));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, found.data(), found.size() * sizeof(CamUsbDevice));
  *devicesOut = block;
  *countOut = static_cast<uint32_t>(found.size());
  return S_OK;
}

HRESULT OpenPipes(const Selector& selector, bool detachKernelDriver, Deadline deadline,
                  std::unique_ptr<LibusbPipes>& pipes) {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return CAMUSB_E_NO_USB;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  libusb_device_handle* handle = nullptr;
  Interface interface;
  // The result if no device matches; a failed open replaces it.
  HRESULT hr = count < 0 ? CAMUSB_E_NO_USB : CAMUSB_E_NO_CAMERA;
  for (ssize_t i = 0; i < count && !handle; ++i) {
    libusb_device* device = list[i];
    libusb_device_descriptor d;
    if (libusb_get_device_descriptor(device, &d) != LIBUSB_SUCCESS || !FindStillImage(device, interface))
      continue;
    // Bus 0 means no choice by address. With a bus set, both numbers must match and the serial is
    // ignored.
    if (selector.bus && (libusb_get_bus_number(device) != selector.bus ||
                         libusb_get_device_address(device) != selector.address))
      continue;
    if (!selector.bus && selector.bySerial) {
      CamUsbDevice described;
      // Describe opens and closes the device itself. One it cannot open, or reaches after the
      // deadline, has an empty serial and so does not match a real one.
      Describe(device, d, deadline, described);
      if (selector.serial != described.serial) continue;
    }
    if (int r = libusb_open(device, &handle); r != LIBUSB_SUCCESS) {
      handle = nullptr;
      hr = FromOpen(r);
      // The first match decides: if it cannot be opened, no other camera is tried.
      break;
    }
  }
  // The open handle keeps its own reference to its device, so the list can go now. `interface`
  // still describes that device, as the loop stopped there.
  if (list) libusb_free_device_list(list, 1);
  if (!handle) return libusb_exit(context), hr;
  if (!interface.bulkIn || !interface.bulkOut || !interface.interruptIn) {
    libusb_close(handle);
    libusb_exit(context);
    return CAMUSB_E_PROTOCOL;
  }
  // Set before the claim, because libusb detaches the kernel's driver while claiming and
  // reattaches it on release.
  if (detachKernelDriver) libusb_set_auto_detach_kernel_driver(handle, 1);
  if (int r = libusb_claim_interface(handle, interface.number); r != LIBUSB_SUCCESS) {
    libusb_close(handle);
    libusb_exit(context);
    return FromOpen(r);
  }
  // From here the pipes own the context, the handle and the claim.
  auto opened = std::unique_ptr<LibusbPipes>(new (std::nothrow) LibusbPipes(
      context, handle, interface.number, interface.bulkIn, interface.bulkOut,
      interface.interruptIn, interface.packetSize));
  // No pipes object exists to clean up, so the claim, handle and context are released here, in
  // that order.
  if (!opened) {
    libusb_release_interface(handle, interface.number);
    libusb_close(handle);
    libusb_exit(context);
    return E_OUTOFMEMORY;
  }
  // On failure `opened` is destroyed, which releases everything it owns; the caller's `pipes` is
  // assigned only after a successful start.
  if (HRESULT started = opened->Start(); FAILED(started)) return started;
  pipes = std::move(opened);
  return S_OK;
}

}  // namespace camusb
