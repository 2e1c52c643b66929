// The devices' kernel side: a umockdev testbed, each camera's sysfs entry and device node,
// and the usbfs ioctls libusb issues, answered by handlers that umockdev calls on a
// thread of its own; a thread of UsbDevices' own plugs and unplugs. URBs are answered when submitted if the
// camera has something for them, else kept pending until it has, or until discarded.
#include "sim/usb/usb_devices.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace camsim {
namespace {

enum : uint8_t { kBulkIn = 0x81, kBulkOut = 0x02, kInterruptIn = 0x83 };
// Still-image class requests, and the standard GET_DESCRIPTOR.
enum : uint8_t { kCancelRequest = 0x64, kDeviceResetRequest = 0x66, kGetDeviceStatus = 0x67,
                 kGetDescriptor = 0x06 };

// Device, configuration, interface (6/1/1) and the three endpoints.
constexpr uint8_t kDescriptors[] = {
    18, 1, 0x00, 0x02, 0, 0, 0, 64, kUsbVendor & 0xFF, kUsbVendor >> 8, kUsbProduct & 0xFF,
    kUsbProduct >> 8, 0x00, 0x01, 1, 2, 3, 1,
    9, 2, 39, 0, 1, 1, 0, 0xC0, 50,
    9, 4, 0, 0, 3, 6, 1, 1, 0,
    7, 5, kBulkIn, 2, kBulkPacket & 0xFF, kBulkPacket >> 8, 0,
    7, 5, kBulkOut, 2, kBulkPacket & 0xFF, kBulkPacket >> 8, 0,
    7, 5, kInterruptIn, 3, kInterruptPacket, 0, 8,
};

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) snprintf(two, sizeof two, "%02X", p[i]), s += two;
  return s;
}

std::vector<uint8_t> StringDescriptor(const std::string& text) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
  for (char c : text) d.push_back(static_cast<uint8_t>(c)), d.push_back(0);
  return d;
}

struct Urb {
  UMockdevIoctlData* data;  // the URB as the client holds it (a reference of ours)
  usbdevfs_urb urb;
};

}  // namespace

struct PluggedDevice {
  UsbDevices::Impl* owner = nullptr;
  UsbCamera camera;
  std::string serial, syspath, node;
  uint8_t address = 0;
  UMockdevIoctlBase* handler = nullptr;
  std::list<Urb> pending, completed;
  bool bulkInDisabled = false;  // a short URB ended the transfer: refuse continuations
  bool unplugged = false;
  explicit PluggedDevice(CamSim& sim) : camera(sim) {}
};

struct UsbDevices::Impl {
  uint32_t capabilities;
  UMockdevTestbed* testbed = nullptr;
  GMainContext* context = nullptr;
  std::thread thread;
  bool stop = false;
  std::list<PluggedDevice> devices;
  std::mutex lock;
  std::condition_variable done;
  // umockdev calls the handlers on a thread of its own: each call, and each task of the
  // UsbDevices' own (plugging, unplugging, the end), holds `serving`, so that they never overlap
  // and ThreadSanitizer sees them ordered.
  std::mutex serving;

  // Runs `task` on UsbDevices' thread and waits for it. The task and its end pass
  // through `lock` (not only through GLib's wake-up), so that ThreadSanitizer, which does
  // not see into GLib, sees the hand-over too.
  std::deque<std::function<void()>> tasks;
  uint64_t started = 0, finished = 0;
  void Run(std::function<void()> task) {
    uint64_t ticket;
    {
      std::lock_guard<std::mutex> hold(lock);
      tasks.push_back(std::move(task));
      ticket = ++started;
    }
    g_main_context_invoke(
        context,
        [](gpointer p) -> gboolean {
          Impl& impl = *static_cast<Impl*>(p);
          std::function<void()> next;
          {
            std::lock_guard<std::mutex> hold(impl.lock);
            next = std::move(impl.tasks.front());
            impl.tasks.pop_front();
          }
          {
            std::lock_guard<std::mutex> serve(impl.serving);
            next();
          }
          std::lock_guard<std::mutex> hold(impl.lock);
          ++impl.finished;
          impl.done.notify_all();
          return G_SOURCE_REMOVE;
        },
        this);
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [&] { return finished >= ticket; });
  }
};

namespace {

void SetStatus(Urb& u, int status, size_t actual) {
  u.urb.status = status;
  u.urb.actual_length = static_cast<int>(actual);
  umockdev_ioctl_data_update(u.data, offsetof(usbdevfs_urb, status),
                             reinterpret_cast<guint8*>(&u.urb.status), sizeof u.urb.status);
  umockdev_ioctl_data_update(u.data, offsetof(usbdevfs_urb, actual_length),
                             reinterpret_cast<guint8*>(&u.urb.actual_length),
                             sizeof u.urb.actual_length);
}

// The URB's buffer, resolved in the client's memory (null when it cannot be).
UMockdevIoctlData* Buffer(Urb& u) {
  if (u.urb.buffer_length <= 0) return nullptr;
  return umockdev_ioctl_data_resolve(u.data, offsetof(usbdevfs_urb, buffer),
                                     static_cast<gsize>(u.urb.buffer_length), nullptr);
}

void Write(Urb& u, const std::vector<uint8_t>& bytes, int status = 0) {
  const size_t n = std::min(bytes.size(), static_cast<size_t>(std::max(u.urb.buffer_length, 0)));
  if (UMockdevIoctlData* buffer = n ? Buffer(u) : nullptr) {
    umockdev_ioctl_data_update(buffer, 0, const_cast<guint8*>(bytes.data()), static_cast<gint>(n));
    g_object_unref(buffer);
  }
  SetStatus(u, status, n);
}

// A control URB: the setup packet, then the data stage.
void Control(PluggedDevice& d, Urb& u) {
  UMockdevIoctlData* buffer = Buffer(u);
  if (!buffer || u.urb.buffer_length < 8) {
    if (buffer) g_object_unref(buffer);
    return SetStatus(u, -EPIPE, 0);
  }
  const uint8_t* setup = buffer->data;
  const uint8_t requestType = setup[0], request = setup[1];
  const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
  const uint16_t length = static_cast<uint16_t>(setup[6] | setup[7] << 8);
  const uint32_t transactionId = u.urb.buffer_length >= 14
                                     ? uint32_t{setup[10]} | setup[11] << 8 | setup[12] << 16 |
                                           uint32_t{setup[13]} << 24
                                     : 0;
  std::vector<uint8_t> answer;
  int status = 0;
  if (requestType == 0x80 && request == kGetDescriptor && (value >> 8) == 3) {
    const uint8_t index = value & 0xFF;
    const std::string strings[] = {"", "camsdk", "Simulated camera", d.serial};
    if (index == 0) answer = {4, 3, 0x09, 0x04};  // English (US)
    else if (index < 4 && !d.serial.empty()) answer = StringDescriptor(strings[index]);
    else status = -EPIPE;  // a device without strings stalls their requests
  } else if (requestType == 0x21 && request == kCancelRequest) {
    d.camera.CancelRequest(transactionId);
  } else if (requestType == 0x21 && request == kDeviceResetRequest) {
    d.camera.DeviceReset();
  } else if (requestType == 0xA1 && request == kGetDeviceStatus) {
    answer = d.camera.DeviceStatus();
  } else {
    status = -EPIPE;
  }
  answer.resize(std::min<size_t>(answer.size(), length));
  if (!answer.empty())
    umockdev_ioctl_data_update(buffer, 8, answer.data(), static_cast<gint>(answer.size()));
  g_object_unref(buffer);
  SetStatus(u, status, answer.size());
}

// Answers `u` when the camera has something for it: true when it is complete.
bool Serve(PluggedDevice& d, Urb& u) {
  if (d.camera.gone()) return SetStatus(u, -ENODEV, 0), true;
  if (u.urb.type == USBDEVFS_URB_TYPE_CONTROL) return Control(d, u), true;
  if (u.urb.endpoint == kBulkOut) {
    UMockdevIoctlData* buffer = Buffer(u);
    d.camera.BulkOut(buffer ? buffer->data : nullptr, buffer ? u.urb.buffer_length : 0);
    if (buffer) g_object_unref(buffer);
    return SetStatus(u, 0, std::max(u.urb.buffer_length, 0)), true;
  }
  if (u.urb.endpoint == kInterruptIn) {
    std::optional<std::vector<uint8_t>> event = d.camera.TakeEvent();
    if (!event) return false;
    return Write(u, *event), true;
  }
  if (u.urb.endpoint != kBulkIn) return SetStatus(u, -EPIPE, 0), true;
  // Bulk-in. After a short URB, the kernel refuses the transfer's continuation URBs.
  const bool continuation = u.urb.flags & USBDEVFS_URB_BULK_CONTINUATION;
  if (!continuation) d.bulkInDisabled = false;
  if (continuation && d.bulkInDisabled) return SetStatus(u, -EREMOTEIO, 0), true;
  d.camera.BulkInWanted();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(u.urb.buffer_length, 0)));
  size_t got = 0;
  bool overflow = false;
  switch (d.camera.TakeBulkIn(bytes.data(), bytes.size(), got, overflow)) {
    case UsbCamera::Take::kNothing: return false;
    case UsbCamera::Take::kHalted: return SetStatus(u, -EPIPE, 0), true;
    case UsbCamera::Take::kGone: bytes.resize(got); return Write(u, bytes, -ENODEV), true;
    case UsbCamera::Take::kData: break;
  }
  bytes.resize(got);
  int status = overflow ? -EOVERFLOW : 0;
  if (status == 0 && got < static_cast<size_t>(u.urb.buffer_length)) {
    d.bulkInDisabled = true;
    if (u.urb.flags & USBDEVFS_URB_SHORT_NOT_OK) status = -EREMOTEIO;
  }
  Write(u, bytes, status);
  return true;
}

void Complete(UMockdevIoctlClient* client, long result, int error) {
  umockdev_ioctl_client_complete(client, result, error);
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  PluggedDevice& d = *static_cast<PluggedDevice*>(self);
  std::lock_guard<std::mutex> serve(d.owner->serving);
  const gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  const bool gone = d.unplugged || d.camera.gone();
  if (gone) {
    // As the kernel does on a disconnect: every pending URB ends with -ENODEV, and can
    // still be reaped (USBDEVFS_CAP_REAP_AFTER_DISCONNECT); everything else fails.
    for (Urb& u : d.pending) SetStatus(u, -ENODEV, 0);
    d.completed.splice(d.completed.end(), d.pending);
    if (request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_DISCARDURB &&
        request != USBDEVFS_RELEASEINTERFACE)
      return Complete(client, -1, ENODEV), TRUE;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      uint32_t caps = d.owner->capabilities;
      UMockdevIoctlData* word = umockdev_ioctl_data_resolve(arg, 0, sizeof caps, nullptr);
      if (!word) return Complete(client, -1, EFAULT), TRUE;
      umockdev_ioctl_data_update(word, 0, reinterpret_cast<guint8*>(&caps), sizeof caps);
      Complete(client, 0, 0);
      g_object_unref(word);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
      return Complete(client, 0, 0), TRUE;
    case USBDEVFS_CLEAR_HALT:
      d.camera.ClearHalt();
      return Complete(client, 0, 0), TRUE;
    case USBDEVFS_GETDRIVER:
      return Complete(client, -1, ENODATA), TRUE;
    case USBDEVFS_SUBMITURB: {
      // The argument is the URB's address; the URB itself is resolved from it.
      Urb u{umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr), {}};
      if (!u.data) return Complete(client, -1, EFAULT), TRUE;
      memcpy(&u.urb, u.data->data, sizeof u.urb);
      (Serve(d, u) ? d.completed : d.pending).push_back(u);
      return Complete(client, 0, 0), TRUE;
    }
    case USBDEVFS_REAPURBNDELAY: {
      for (auto it = d.pending.begin(); it != d.pending.end();) {  // answered meanwhile?
        auto next = std::next(it);
        if (Serve(d, *it)) d.completed.splice(d.completed.end(), d.pending, it);
        it = next;
      }
      if (d.completed.empty()) return Complete(client, -1, gone ? ENODEV : EAGAIN), TRUE;
      UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
      if (!slot) return Complete(client, -1, EFAULT), TRUE;
      Urb u = d.completed.front();
      d.completed.pop_front();
      umockdev_ioctl_data_set_ptr(slot, 0, u.data);  // *slot = the URB, written back whole
      Complete(client, 0, 0);
      g_object_unref(u.data);
      g_object_unref(slot);
      return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
      uint64_t address = 0;  // the argument is the URB's address
      memcpy(&address, arg->data, std::min<size_t>(sizeof address, static_cast<size_t>(arg->data_len)));
      for (auto it = d.pending.begin(); it != d.pending.end(); ++it) {
        if (it->data->client_addr != address) continue;
        SetStatus(*it, -ENOENT, 0);
        d.completed.splice(d.completed.end(), d.pending, it);
        return Complete(client, 0, 0), TRUE;
      }
      return Complete(client, -1, EINVAL), TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

UsbDevices::UsbDevices(uint32_t capabilities) : impl_(std::make_unique<Impl>()) {
  impl_->capabilities = capabilities;
  impl_->testbed = umockdev_testbed_new();
  if (!umockdev_in_mock_environment()) {
    error_ = "not running under umockdev's preload (umockdev-wrapper PROGRAM)";
    return;
  }
  impl_->context = g_main_context_new();
  Impl* impl = impl_.get();
  impl_->thread = std::thread([impl] {
    g_main_context_push_thread_default(impl->context);
    while (!impl->stop) g_main_context_iteration(impl->context, TRUE);
    g_main_context_pop_thread_default(impl->context);
  });
}

UsbDevices::~UsbDevices() {
  if (impl_->thread.joinable()) {
    impl_->Run([this] {
      for (PluggedDevice& d : impl_->devices) {
        for (Urb& u : d.pending) g_object_unref(u.data);
        for (Urb& u : d.completed) g_object_unref(u.data);
        if (d.handler) {
          umockdev_testbed_detach_ioctl(impl_->testbed, d.node.c_str(), nullptr);
          g_object_unref(d.handler);
        }
      }
      impl_->stop = true;
    });
    impl_->thread.join();
  }
  if (impl_->context) g_main_context_unref(impl_->context);
  g_object_unref(impl_->testbed);
}

int UsbDevices::Plug(CamSim& camera, const std::string& serial) {
  if (!ok()) return -1;
  int id = -1;
  impl_->Run([&] {
    PluggedDevice& d = impl_->devices.emplace_back(camera);
    d.owner = impl_.get();
    d.serial = serial;
    d.address = static_cast<uint8_t>(1 + impl_->devices.size());
    char node[32], path[32];
    snprintf(node, sizeof node, "/dev/bus/usb/001/%03u", d.address);
    snprintf(path, sizeof path, "/devices/usb1/1-%u", d.address);
    // The device in umockdev's record format: its sysfs path, its node (whose contents
    // are the descriptors), its udev properties, its sysfs attributes.
    char head[512];
    snprintf(head, sizeof head,
             "P: %s\nE: DEVNAME=%s\nE: BUSNUM=001\nE: DEVNUM=%03u\nE: MINOR=%u\n"
             "E: PRODUCT=%x/%x/100\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nE: MAJOR=189\n"
             "E: TYPE=0/0/0\nA: busnum=1\nA: devnum=%u\nA: speed=480\n"
             "A: bConfigurationValue=1\nA: bNumInterfaces=1\n",
             path, node, d.address, d.address - 1u, kUsbVendor, kUsbProduct, d.address);
    const std::string hex = Hex(kDescriptors, sizeof kDescriptors);
    const std::string record = std::string(head) + "N: " + (node + 5) + "=" + hex + "\n" +
                               "H: descriptors=" + hex + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(impl_->testbed, record.c_str(), &error)) {
      error_ = error ? error->message : "add_from_string failed";
      if (error) g_error_free(error);
      impl_->devices.pop_back();
      return;
    }
    d.syspath = std::string("/sys") + path;
    d.node = node;
    d.handler = umockdev_ioctl_base_new();
    g_signal_connect(d.handler, "handle-ioctl", G_CALLBACK(OnIoctl), &d);
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, node, d.handler, &error)) {
      error_ = error ? error->message : "attach_ioctl failed";
      if (error) g_error_free(error);
      return;
    }
    id = static_cast<int>(impl_->devices.size()) - 1;
  });
  return id;
}

namespace {
PluggedDevice& At(std::list<PluggedDevice>& devices, int id) { return *std::next(devices.begin(), id); }
}  // namespace

void UsbDevices::Unplug(int device) {
  impl_->Run([&] {
    PluggedDevice& d = At(impl_->devices, device);
    if (d.unplugged) return;
    d.unplugged = true;
    // Its handler stays attached, answering ENODEV, as the kernel does for an open node.
    umockdev_testbed_uevent(impl_->testbed, d.syspath.c_str(), "remove");
    umockdev_testbed_remove_device(impl_->testbed, d.syspath.c_str());
  });
}

UsbCamera& UsbDevices::camera(int device) { return At(impl_->devices, device).camera; }
uint8_t UsbDevices::address(int device) const { return At(impl_->devices, device).address; }

}  // namespace camsim
