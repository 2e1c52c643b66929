/*
 * Reaches a camera over PTP/IP by loading the transport library at run time, connecting, handing
 * the device to a callback and closing afterwards. Both public functions go through Connected and
 * differ only in whether events are wanted. Events arrive on the transport's thread and are queued
 * in a Mailbox, from which the callback's thread takes them with a time limit.
 */
#include "demo_device.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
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

namespace {

// The camera's events as the transport's callback hands them over (on its own thread),
// kept until the demo waits for them: events without polling.
struct Mailbox {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<CamEvent> events;
  // Static to fit a plain function pointer, with the mailbox passed as the context. The event is
  // copied, so the queue does not depend on the caller's memory.
  static void Post(void* context, const CamEvent* event) {
    auto& box = *static_cast<Mailbox*>(context);
    std::lock_guard<std::mutex> hold(box.lock);
    box.events.push_back(*event);
    box.arrived.notify_one();
  }
  HRESULT Wait(CamEvent& event, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(lock);
    // The condition is tested before sleeping, so an event posted earlier is returned at once, and
    // a wakeup without an event does not end the wait.
    if (!arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return !events.empty(); }))
      return S_FALSE;
    event = events.front();
    events.pop_front();
    return S_OK;
  }
};

// Connects, runs, closes; with `listen`, the transport's event callback fills a mailbox
// that `run` waits on.
int Connected(const std::string& address, bool listen,
              const std::function<int(void* device, const WaitEvent& wait)>& run) {
  // Declared first and so destroyed last: the close function called on the way out comes from this
  // library.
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
  Mailbox mailbox;  // outlives the transport, whose close stops the callback
  std::unique_ptr<CamPtpIp, decltype(close)> open(transport, close);
  std::printf("demo: connected to ptpip://%s (PTP/IP, session open)\n\n", address.c_str());
  if (listen && setCallback(transport, Mailbox::Post, &mailbox) != S_OK) {
    std::printf("demo: cannot listen for the camera's events\n");
    return 1;
  }
  const WaitEvent wait = [&](CamEvent& event, uint32_t timeoutMs) {
    // A queued event is delivered even if the connection has since broken; the connection's status
    // replaces only a timeout.
    const HRESULT got = mailbox.Wait(event, timeoutMs);
    const HRESULT connection = status(transport);
    return got == S_FALSE && connection != S_OK ? connection : got;  // a broken road says why
  };
  return run(device(transport), listen ? wait : WaitEvent());
}

}  // namespace

int WithPtpIpCamera(const std::string& address,
                    const std::function<int(void* device, const WaitEvent& wait)>& run) {
  return Connected(address, true, run);
}

int WithPtpIpCamera(const std::string& address, const std::function<int(void* device)>& run) {
  return Connected(address, false, [&](void* device, const WaitEvent&) { return run(device); });
}

}  // namespace camsdk_demo
