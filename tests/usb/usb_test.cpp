// The USB transport against the simulated camera plugged in through umockdev (the test
// runs under umockdev's preload): every operation gives what it gives in-process, with
// both kernel capabilities words; every USB fault with its documented result and the
// state it leaves; finding and opening cameras, hot-plug; events; one device shared by
// two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "camusb.h"
#include "tests/ptpip/loopback.h"
#include "sim/camera/camsim_object.h"
#include "sim/usb/usb_devices.h"

using namespace camsdk_ptpip_test;
using camsdk_test::BufferSizes;
using camsdk_test::TestSession;
using camsim::UsbFault;

namespace {

using Transport = std::unique_ptr<CamUsb, decltype(&camusb_close)>;
constexpr uint32_t kCapabilities[] = {camsim::kCapabilitiesCurrent, camsim::kCapabilitiesSplit};
constexpr size_t kSnap = 0, kClock = 1, kMovieGroup = 6, kFiles = 9;  // indices into Operations()

// A simulated camera plugged in, on a umockdev testbed of its own.
struct Plugged {
  Camera camera = NewCamera();
  camsim::UsbDevices testbed;
  int id = -1;
  Transport transport{nullptr, camusb_close};

  explicit Plugged(uint32_t capabilities = camsim::kCapabilitiesCurrent, const char* serial = "SIM0001")
      : testbed(capabilities) {
    id = testbed.Plug(*camera, serial);
  }
  camsim::UsbCamera& usb() { return testbed.camera(id); }
  HRESULT Open() {
    CamUsb* t = nullptr;
    const HRESULT hr = camusb_open(0, 0, nullptr, 0, &t);
    transport.reset(t);
    return hr;
  }
  void* device() { return camusb_device(transport.get()); }
};

void CheckPlugged(Plugged& p) {
  ASSERT_TRUE(p.testbed.ok()) << p.testbed.error();
  ASSERT_GE(p.id, 0) << p.testbed.error();
}

TEST(Usb, EveryOperationAsInProcess) {
  for (const uint32_t caps : kCapabilities) {
    for (const CameraFault& fault : kCameraFaults) {
      SCOPED_TRACE(caps);
      SCOPED_TRACE(fault.name);
      Camera local = NewCamera();
      Plugged usb(caps);
      CheckPlugged(usb);
      ASSERT_EQ(usb.Open(), S_OK);
      fault.apply(local.get());
      fault.apply(usb.camera.get());
      TestSession inProcess(camsim_device(local.get()));
      TestSession overUsb(usb.device());
      for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        const Outcome expected = op.run(*inProcess.get());
        const Outcome got = op.run(*overUsb.get());
        EXPECT_EQ(got.hr, expected.hr);
        EXPECT_EQ(got.records, expected.records);
        EXPECT_EQ(got.commandLength, expected.commandLength);
        EXPECT_EQ(got.responseLength, expected.responseLength);
        EXPECT_TRUE(overUsb.GuardsIntact());
      }
      EXPECT_EQ(CameraState(usb.camera.get()), CameraState(local.get()));
      EXPECT_EQ(camusb_status(usb.transport.get()), S_OK);
      EXPECT_EQ(usb.usb().hostErrors, 0u);  // every container as the camera expects it
    }
  }
}

TEST(Usb, AnswerTooLongForTheBufferIsDrainedAndInSync) {
  for (const uint32_t caps : kCapabilities) {
    SCOPED_TRACE(caps);
    Camera local = NewCamera();
    Plugged usb(caps);
    CheckPlugged(usb);
    ASSERT_EQ(usb.Open(), S_OK);
    BufferSizes small;
    small.longResponse = 64;  // the movie group's answer is longer
    TestSession inProcess(camsim_device(local.get()), small);
    TestSession overUsb(usb.device(), small);
    const Operation& movie = Operations()[6];
    const Outcome expected = movie.run(*inProcess.get());
    EXPECT_EQ(expected.hr, CAMUSB_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(movie.run(*overUsb.get()), expected);
    EXPECT_TRUE(overUsb.GuardsIntact());
    EXPECT_EQ(camusb_status(usb.transport.get()), S_OK);
    EXPECT_EQ(Operations()[0].run(*overUsb.get()).hr, S_OK);  // in sync: the next one runs
  }
}

// A data container whose length is a multiple of the packet size (the file listing's,
// its first name lengthened until it is) is followed by a zero-length packet: with either
// capabilities word the transport takes it as the end of that container, and the next
// operation runs.
TEST(Usb, AContainerOfWholePacketsEndsWithItsZeroLengthPacket) {
  const Operation& files = Operations()[kFiles];
  for (const size_t packets : {1u, 2u, 3u}) {
    for (const uint32_t caps : kCapabilities) {
      SCOPED_TRACE(caps);
      SCOPED_TRACE(packets);
      Camera local = NewCamera();
      Plugged usb(caps);
      CheckPlugged(usb);
      ASSERT_EQ(usb.Open(), S_OK);
      TestSession inProcess(camsim_device(local.get()));
      // The listing's data phase is lastResponseLength - 30 bytes; its container 12 more.
      size_t name = 1;
      for (; name < 120; ++name) {
        local->camera.state.files[0].name = std::string(name, 'N');
        const uint32_t data = files.run(*inProcess.get()).responseLength - 30;
        if ((12 + data) % 512 == 0 && (12 + data) / 512 >= packets) break;
        if (name == 119) {  // more files, and the names from the start
          local->camera.state.files.push_back(local->camera.state.files.back());
          name = 0;
        }
        ASSERT_LT(local->camera.state.files.size(), 64u);
      }
      {
        std::lock_guard<std::mutex> hold(usb.camera->lock);
        usb.camera->camera.state.files = local->camera.state.files;
      }
      // A buffer with room to spare (the ZLP ends the transfer), and one the data fill to
      // the byte (the transfer ends full, and the ZLP waits for the next read).
      const uint32_t data = files.run(*inProcess.get()).responseLength - 30;
      for (const uint32_t room : {4096u, 30 + data}) {
        SCOPED_TRACE(room);
        BufferSizes sizes;
        sizes.longResponse = room;
        TestSession sizedInProcess(camsim_device(local.get()), sizes);
        TestSession overUsb(usb.device(), sizes);
        const Outcome expected = files.run(*sizedInProcess.get());
        ASSERT_EQ(expected.hr, S_OK);
        EXPECT_EQ(files.run(*overUsb.get()), expected);
        EXPECT_EQ(Operations()[kSnap].run(*overUsb.get()).hr, S_OK);  // in sync
        EXPECT_EQ(camusb_status(usb.transport.get()), S_OK);
        EXPECT_EQ(usb.usb().hostErrors, 0u);
      }
    }
  }
}

TEST(Usb, SessionOperations) {
  Plugged usb;
  CheckPlugged(usb);
  ASSERT_EQ(usb.Open(), S_OK);
  Raw r;
  ASSERT_EQ(Call(usb.device(), 0x1001, {}, CAM_NEXT_PHASE_READ, r), S_OK);  // GetDeviceInfo: version 1.00 first
  EXPECT_EQ(r.code, 0x2001);
  EXPECT_EQ(r.transactionId, 1u);
  ASSERT_GE(r.data.size(), 2u);
  EXPECT_EQ(r.data[0] | r.data[1] << 8, 100);
  struct Step {
    uint16_t opCode;
    std::vector<uint32_t> params;
    uint16_t response;
  } steps[] = {
      {0x1002, {1}, 0x201E},  // the transport's session is open
      {0x1003, {}, 0x2001},   // CloseSession
      {0x9012, {}, 0x2003},   // outside a session
      {0x1002, {7}, 0x2001},  // a new session
      {0x9012, {}, 0x2001},   // and the camera answers again
  };
  uint32_t id = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.opCode);
    ASSERT_EQ(Call(usb.device(), s.opCode, s.params, CAM_NEXT_PHASE_READ, r), S_OK);
    EXPECT_EQ(r.code, s.response);
    EXPECT_EQ(r.transactionId, ++id);
  }
  EXPECT_EQ(camsim_exchanges(usb.camera.get()), 2u);  // GetDeviceInfo and the one 0x9012 in a session
}

// Each USB fault of the camera, the result it gives, and the state it leaves.
struct UsbCase {
  const char* name;
  UsbFault fault;
  size_t operation;  // index into Operations()
  HRESULT expected;
  bool broken;
};
constexpr HRESULT kRefused = static_cast<HRESULT>(0xA0000000u | 0x2002);  // the stall's status
const UsbCase kUsbCases[] = {
    {"stall, read", UsbFault::kStall, kMovieGroup, kRefused, false},
    {"stall, write", UsbFault::kStall, kSnap, kRefused, false},
    {"short container, read", UsbFault::kShortContainer, kFiles, CAMUSB_E_PROTOCOL, true},
    {"short container, write", UsbFault::kShortContainer, kSnap, CAMUSB_E_PROTOCOL, true},
    {"wrong transaction ID, read", UsbFault::kWrongTransaction, kMovieGroup, CAMUSB_E_PROTOCOL, true},
    {"wrong transaction ID, write", UsbFault::kWrongTransaction, kSnap, CAMUSB_E_PROTOCOL, true},
    {"gone mid-data, read", UsbFault::kDeviceGone, kMovieGroup, CAMUSB_E_CLOSED, true},
    {"gone mid-response, write", UsbFault::kDeviceGone, kSnap, CAMUSB_E_CLOSED, true},
    {"no answer", UsbFault::kNoAnswer, kMovieGroup, CAMUSB_E_TIMEOUT, true},
};

TEST(Usb, FaultsGiveTheirDocumentedResults) {
  for (const uint32_t caps : kCapabilities) {
    for (const UsbCase& c : kUsbCases) {
      SCOPED_TRACE(caps);
      SCOPED_TRACE(c.name);
      const Operation& op = Operations()[c.operation];
      // The records a failed call leaves: as they were before it.
      Camera failing = NewCamera();
      camsim_fault_escape_result(failing.get(), E_FAIL);
      TestSession untouched(camsim_device(failing.get()));
      const std::vector<uint8_t> recordsBefore = op.run(*untouched.get()).records;

      Plugged usb(caps);
      CheckPlugged(usb);
      ASSERT_EQ(usb.Open(), S_OK);
      ASSERT_EQ(camusb_set_timeout(usb.transport.get(), 300), S_OK);
      TestSession session(usb.device());
      usb.usb().fault = c.fault;
      const auto start = std::chrono::steady_clock::now();
      const Outcome got = op.run(*session.get());
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
      EXPECT_EQ(got.hr, c.expected);
      EXPECT_EQ(got.records, recordsBefore);
      EXPECT_TRUE(session.GuardsIntact());
      EXPECT_EQ(camusb_status(usb.transport.get()), c.broken ? c.expected : S_OK);
      if (c.fault == UsbFault::kNoAnswer) {  // Cancel Request, then Device Reset
        EXPECT_EQ(usb.usb().cancels, 1u);
        EXPECT_EQ(usb.usb().resets, 1u);
      }
      usb.usb().fault = UsbFault::kNone;
      if (c.broken) {
        // Broken: the next call fails at once, without reaching the camera.
        const uint32_t exchanges = camsim_exchanges(usb.camera.get());
        EXPECT_EQ(op.run(*session.get()).hr, c.expected);
        EXPECT_EQ(camsim_exchanges(usb.camera.get()), exchanges);
        // A device that is gone stays gone; any other camera takes a new session.
        EXPECT_EQ(camusb_reconnect(usb.transport.get()),
                  c.fault == UsbFault::kDeviceGone ? CAMUSB_E_NO_CAMERA : S_OK);
        if (c.fault == UsbFault::kDeviceGone) continue;
      }
      EXPECT_EQ(op.run(*session.get()).hr, S_OK);  // in sync, or reconnected
      EXPECT_EQ(camusb_status(usb.transport.get()), S_OK);
    }
  }
}

// Every call that talks to the camera, against each way a camera may stop answering:
// each ends within its one timeout plus CAMUSB_TIMEOUT_SLACK_MS (and what a loaded
// machine adds), its recovery included. CAMSDK_USB_TIMING_MS sets the timeout (500 ms
// here; docs/api.md's table is this test's output at 2000).
struct Behaviour {
  const char* name;
  UsbFault fault;
  HRESULT expected;  // of an operation, of opening and of reconnecting
};
const Behaviour kBehaviours[] = {
    {"answers nothing", UsbFault::kSilent, CAMUSB_E_TIMEOUT},
    {"takes commands only", UsbFault::kCommandsOnly, CAMUSB_E_TIMEOUT},
    {"answers requests, busy", UsbFault::kNoAnswer, CAMUSB_E_TIMEOUT},
    {"stalls", UsbFault::kStall, kRefused},
};
enum class CallKind { kOperation, kOpen, kClose, kReconnect };
constexpr const char* kCallNames[] = {"operation", "open", "close", "reconnect"};
constexpr auto kLoadAllowance = std::chrono::milliseconds(1500);

uint32_t TimingMs() {
  const char* set = getenv("CAMSDK_USB_TIMING_MS");
  return set && atoi(set) > 0 ? static_cast<uint32_t>(atoi(set)) : 500;
}

void EndsWithinItsTimeout(CallKind call) {
  const uint32_t timeoutMs = TimingMs();
  for (const Behaviour& b : kBehaviours) {
    SCOPED_TRACE(b.name);
    Plugged usb;
    CheckPlugged(usb);
    HRESULT hr = S_OK;
    std::chrono::steady_clock::duration took{};
    auto timed = [&](auto body) {
      const auto start = std::chrono::steady_clock::now();
      body();
      took = std::chrono::steady_clock::now() - start;
    };
    if (call == CallKind::kOpen) {
      usb.usb().fault = b.fault;
      CamUsb* t = nullptr;
      timed([&] { hr = camusb_open_with_timeout(0, 0, nullptr, 0, timeoutMs, &t); });
      usb.transport.reset(t);
      EXPECT_EQ(hr, b.expected);
      EXPECT_EQ(t, nullptr);
    } else {
      CamUsb* t = nullptr;
      ASSERT_EQ(camusb_open_with_timeout(0, 0, nullptr, 0, timeoutMs, &t), S_OK);
      usb.transport.reset(t);
      TestSession session(usb.device());
      ASSERT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);  // the libraries loaded
      usb.usb().fault = b.fault;
      if (call == CallKind::kOperation) timed([&] { hr = Operations()[kSnap].run(*session.get()).hr; });
      if (call == CallKind::kReconnect) timed([&] { hr = camusb_reconnect(t); });
      if (call == CallKind::kClose) timed([&] { camusb_close(usb.transport.release()); });
      if (call != CallKind::kClose) {
        EXPECT_EQ(hr, b.expected);
      }
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    printf("USB timing: %-9s camera %-22s timeout %5u ms: %5lld ms\n", kCallNames[static_cast<int>(call)],
           b.name, timeoutMs, static_cast<long long>(ms));
    EXPECT_LE(took, std::chrono::milliseconds(timeoutMs + CAMUSB_TIMEOUT_SLACK_MS) + kLoadAllowance);
    if (b.fault == UsbFault::kNoAnswer && call != CallKind::kOpen) {
      EXPECT_GE(usb.usb().resets, 1u);  // sent in time: the camera took it
    }
  }
}

TEST(UsbTimeouts, AnOperationEndsWithinItsTimeout) { EndsWithinItsTimeout(CallKind::kOperation); }
TEST(UsbTimeouts, OpeningEndsWithinItsTimeout) { EndsWithinItsTimeout(CallKind::kOpen); }
TEST(UsbTimeouts, ClosingEndsWithinItsTimeout) { EndsWithinItsTimeout(CallKind::kClose); }
TEST(UsbTimeouts, ReconnectingEndsWithinItsTimeout) { EndsWithinItsTimeout(CallKind::kReconnect); }

// An unplug in the middle of a long read, however libusb split the transfer into URBs:
// the device gone, CAMUSB_E_CLOSED, never a protocol failure.
TEST(Usb, AnUnplugDuringATransferIsClosed) {
  for (const uint32_t caps : kCapabilities) {
    for (const int delayMs : {0, 5, 20}) {
      SCOPED_TRACE(caps);
      SCOPED_TRACE(delayMs);
      Plugged usb(caps);
      CheckPlugged(usb);
      ASSERT_EQ(usb.Open(), S_OK);
      uint32_t handle = 0;
      uint64_t largest = 0;
      {
        std::lock_guard<std::mutex> hold(usb.camera->lock);
        for (const auto& f : usb.camera->camera.state.files)
          if (f.value64 > largest) largest = f.value64, handle = f.handle;
      }
      ASSERT_GT(largest, 4u << 20);
      std::atomic<bool> reading{false};
      std::thread unplug([&] {
        while (!reading) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        usb.testbed.Unplug(usb.id);
      });
      HRESULT hr = S_OK;
      for (int i = 0; i < 200 && hr == S_OK; ++i) {
        Raw r;
        reading = true;
        hr = Call(usb.device(), 0x101B, {handle, 0, 4u << 20}, CAM_NEXT_PHASE_READ, r, (4u << 20) + 30);
      }
      unplug.join();
      EXPECT_EQ(hr, CAMUSB_E_CLOSED);
      EXPECT_EQ(camusb_status(usb.transport.get()), CAMUSB_E_CLOSED);
    }
  }
}

TEST(Usb, EventsWaitWithTheCameraUntilReadAndAFloodCannotHoldAnOperation) {
  Plugged usb;
  CheckPlugged(usb);
  ASSERT_EQ(usb.Open(), S_OK);
  TestSession session(usb.device());
  usb.usb().fault = UsbFault::kEvents;  // one event before each answer
  // (Clock adjustments: a snap raises the camera's capture events besides.)
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Operations()[kClock].run(*session.get()).hr, S_OK);
  CamEvent e = {};
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(camusb_read_event(usb.transport.get(), &e, 1000), S_OK);
    EXPECT_EQ(e.code, camsim::kEventCode);
    EXPECT_EQ(e.transactionId, 1 + i);  // the operation's
    EXPECT_EQ(e.numParams, 1u);
    EXPECT_EQ(e.params[0], 1 + i);  // the camera's exchange count
  }
  EXPECT_EQ(camusb_read_event(usb.transport.get(), &e, 0), S_FALSE);

  usb.usb().fault = UsbFault::kNone;
  usb.usb().eventFlood = true;
  ASSERT_EQ(camusb_set_timeout(usb.transport.get(), 2000), S_OK);
  // While nobody reads, the interrupt endpoint is not polled and the camera holds its
  // events (flow control): every operation runs, and nothing is dropped.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Operations()[kMovieGroup].run(*session.get()).hr, S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(camusb_dropped_events(usb.transport.get()), 0u);
  // Read again: every event of the flood, in order from its first, many more than the
  // queue holds.
  for (uint32_t i = 0; i < 4 * CAM_EVENT_QUEUE_CAPACITY; ++i) {
    ASSERT_EQ(camusb_read_event(usb.transport.get(), &e, 1000), S_OK);
    ASSERT_EQ(e.params[0], i);
  }
  EXPECT_EQ(camusb_dropped_events(usb.transport.get()), 0u);
  EXPECT_EQ(camusb_status(usb.transport.get()), S_OK);
  // With no answer under the flood, the operation still ends at its timeout.
  ASSERT_EQ(camusb_set_timeout(usb.transport.get(), 300), S_OK);
  usb.usb().fault = UsbFault::kNoAnswer;
  usb.usb().eventFlood = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, CAMUSB_E_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(Usb, ASnapRaisesTheCamerasCaptureEventsOnInterruptIn) {
  Plugged usb;
  CheckPlugged(usb);
  ASSERT_EQ(usb.Open(), S_OK);
  TestSession session(usb.device());
  ASSERT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);
  CamEvent added = {}, complete = {};
  ASSERT_EQ(camusb_read_event(usb.transport.get(), &added, 1000), S_OK);
  ASSERT_EQ(camusb_read_event(usb.transport.get(), &complete, 1000), S_OK);
  EXPECT_EQ(added.code, 0x4002);  // ObjectAdded: the new object's handle
  EXPECT_EQ(added.numParams, 1u);
  EXPECT_NE(added.params[0], 0u);
  EXPECT_EQ(complete.code, 0x400D);  // CaptureComplete
  EXPECT_EQ(added.transactionId, 1u);  // the snap's
  EXPECT_EQ(camusb_read_event(usb.transport.get(), &added, 0), S_FALSE);
}

TEST(Usb, EventsWithoutPolling) {
  Plugged usb;
  CheckPlugged(usb);
  ASSERT_EQ(usb.Open(), S_OK);
  struct Seen {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<CamEvent> events;
  } seen;
  ASSERT_EQ(camusb_set_event_callback(usb.transport.get(),
                                      [](void* context, const CamEvent* e) {
                                        auto& s = *static_cast<Seen*>(context);
                                        std::lock_guard<std::mutex> hold(s.lock);
                                        s.events.push_back(*e);
                                        s.arrived.notify_all();
                                      },
                                      &seen),
            S_OK);
  usb.usb().fault = UsbFault::kEvents;
  TestSession session(usb.device());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Operations()[kClock].run(*session.get()).hr, S_OK);
  {
    std::unique_lock<std::mutex> hold(seen.lock);
    seen.arrived.wait_for(hold, std::chrono::seconds(5), [&] { return seen.events.size() == 3; });
    ASSERT_EQ(seen.events.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(seen.events[i].transactionId, 1 + i);  // in order
  }
  EXPECT_EQ(camusb_set_event_callback(usb.transport.get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(camusb_set_event_callback(nullptr, nullptr, nullptr), E_INVALIDARG);
}

// A listener reads beside the operations, on the interrupt endpoint alone: under a flood
// every operation runs, and the listener sees every event in order, none dropped.
TEST(Usb, AListenerBesideOperationsUnderAFloodMissesNothing) {
  Plugged usb;
  CheckPlugged(usb);
  ASSERT_EQ(usb.Open(), S_OK);
  TestSession session(usb.device());
  ASSERT_EQ(Operations()[kClock].run(*session.get()).hr, S_OK);  // the libraries loaded
  struct Seen {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint32_t> params;
  } seen;
  usb.usb().eventFlood = true;
  ASSERT_EQ(camusb_set_event_callback(usb.transport.get(),
                                      [](void* context, const CamEvent* e) {
                                        auto& s = *static_cast<Seen*>(context);
                                        std::lock_guard<std::mutex> hold(s.lock);
                                        s.params.push_back(e->params[0]);
                                        s.arrived.notify_all();
                                      },
                                      &seen),
            S_OK);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Operations()[i % 2 ? kClock : kMovieGroup].run(*session.get()).hr, S_OK);
  {
    std::unique_lock<std::mutex> hold(seen.lock);
    seen.arrived.wait_for(hold, std::chrono::seconds(10), [&] { return seen.params.size() >= 500; });
  }
  ASSERT_EQ(camusb_set_event_callback(usb.transport.get(), nullptr, nullptr), S_OK);
  ASSERT_GE(seen.params.size(), 500u);
  for (uint32_t i = 0; i < seen.params.size(); ++i) ASSERT_EQ(seen.params[i], i);
  EXPECT_EQ(camusb_dropped_events(usb.transport.get()), 0u);
  EXPECT_EQ(camusb_status(usb.transport.get()), S_OK);
}

TEST(Usb, ListingFindsEveryCameraWithItsStrings) {
  Camera second = NewCamera();
  Plugged usb;
  CheckPlugged(usb);
  const int silent = usb.testbed.Plug(*second, "");  // answers no string request
  ASSERT_GE(silent, 0);
  CamUsbDevice* devices = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(camusb_list_devices(&devices, &count), S_OK);
  ASSERT_EQ(count, 2u);
  ASSERT_NE(devices, nullptr);
  const CamUsbDevice* found[2] = {};
  for (uint32_t i = 0; i < count; ++i) found[devices[i].address == usb.testbed.address(usb.id) ? 0 : 1] = &devices[i];
  ASSERT_TRUE(found[0] && found[1]);
  EXPECT_EQ(found[0]->bus, 1);
  EXPECT_EQ(found[0]->vendorId, camsim::kUsbVendor);
  EXPECT_EQ(found[0]->productId, camsim::kUsbProduct);
  EXPECT_STREQ(found[0]->manufacturer, "camsdk");
  EXPECT_STREQ(found[0]->product, "Simulated camera");
  EXPECT_STREQ(found[0]->serial, "SIM0001");
  ASSERT_EQ(found[0]->portCount, 1u);
  EXPECT_EQ(found[0]->ports[0], usb.testbed.address(usb.id));
  EXPECT_EQ(found[1]->address, usb.testbed.address(silent));
  EXPECT_STREQ(found[1]->manufacturer, "");
  EXPECT_STREQ(found[1]->serial, "");
  camusb_free_devices(devices);

  EXPECT_EQ(camusb_list_devices(nullptr, &count), E_INVALIDARG);
  EXPECT_EQ(camusb_list_devices(&devices, nullptr), E_INVALIDARG);
}

TEST(Usb, OpeningByAddressBySerialOrTheFirst) {
  Camera second = NewCamera();
  Plugged usb(camsim::kCapabilitiesCurrent, "FIRST");
  CheckPlugged(usb);
  const int other = usb.testbed.Plug(*second, "SECOND");
  ASSERT_GE(other, 0);
  struct Case {
    const char* name;
    uint8_t bus, address;
    const char* serial;
    HRESULT expected;
    CamSim* answers;  // the camera that answers
  } cases[] = {
      {"by address", 1, usb.testbed.address(other), nullptr, S_OK, second.get()},
      {"by serial", 0, 0, "FIRST", S_OK, usb.camera.get()},
      {"by serial, the other", 0, 0, "SECOND", S_OK, second.get()},
      {"the first", 0, 0, nullptr, S_OK, nullptr},
      {"no such address", 1, 99, nullptr, CAMUSB_E_NO_CAMERA, nullptr},
      {"no such serial", 0, 0, "NONE", CAMUSB_E_NO_CAMERA, nullptr},
      {"a bus without an address", 1, 0, nullptr, E_INVALIDARG, nullptr},
  };
  // Opens with `open`; when that succeeds, the camera that answers (`answers`, or any) is
  // the one that sees a snap command.
  const auto opens = [](const std::function<HRESULT(CamUsb**)>& open, HRESULT expected,
                        CamSim* answers) {
    CamUsb* t = reinterpret_cast<CamUsb*>(&t);
    EXPECT_EQ(open(&t), expected);
    if (expected != S_OK) {
      EXPECT_EQ(t, nullptr);
      return;
    }
    Transport transport(t, camusb_close);
    TestSession session(camusb_device(t));
    const uint32_t before = answers ? camsim_exchanges(answers) : 0;
    EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);
    if (answers) {
      EXPECT_EQ(camsim_exchanges(answers), before + 1);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opens([&](CamUsb** t) { return camusb_open(c.bus, c.address, c.serial, 0, t); }, c.expected, c.answers);
  }
  // The same choices by name, as a command line writes them: "BUS:ADDR" in decimal or
  // hexadecimal, and whatever else is not two numbers from 1 to 255 taken for a serial.
  const std::string address = std::to_string(usb.testbed.address(other));
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x1:0X%x", static_cast<unsigned>(usb.testbed.address(other)));
  const struct Named {
    std::optional<std::string> name;  // none: NULL
    HRESULT expected;
    CamSim* answers;
  } named[] = {
      {"1:" + address, S_OK, second.get()},
      {std::string(hex), S_OK, second.get()},
      {"FIRST", S_OK, usb.camera.get()},
      {"", S_OK, nullptr},
      {std::nullopt, S_OK, nullptr},
      {"1:99", CAMUSB_E_NO_CAMERA, nullptr},
      {"1:0", CAMUSB_E_NO_CAMERA, nullptr},      // a serial: 0 is no address
      {"1:256", CAMUSB_E_NO_CAMERA, nullptr},    // nor is 256
      {"1:" + address + ":", CAMUSB_E_NO_CAMERA, nullptr},
      {"0x:" + address, CAMUSB_E_NO_CAMERA, nullptr},
  };
  for (const Named& c : named) {
    SCOPED_TRACE(c.name.value_or("NULL"));
    const char* name = c.name ? c.name->c_str() : nullptr;
    opens([&](CamUsb** t) { return camusb_open_by_name(name, 0, 0, t); }, c.expected, c.answers);
  }
  CamUsb* t = nullptr;
  EXPECT_EQ(camusb_open_by_name("", 0x80, 0, &t), E_INVALIDARG);
  EXPECT_EQ(camusb_open_by_name("", 0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(camusb_open(0, 0, nullptr, 0x80, &t), E_INVALIDARG);
  EXPECT_EQ(camusb_open(0, 0, nullptr, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(camusb_status(nullptr), E_INVALIDARG);
  EXPECT_EQ(camusb_device(nullptr), nullptr);
}

TEST(Usb, NoCameraPluggedIn) {
  camsim::UsbDevices testbed;
  ASSERT_TRUE(testbed.ok()) << testbed.error();
  CamUsbDevice* devices = reinterpret_cast<CamUsbDevice*>(&devices);
  uint32_t count = 7;
  ASSERT_EQ(camusb_list_devices(&devices, &count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(devices, nullptr);
  CamUsb* t = nullptr;
  EXPECT_EQ(camusb_open(0, 0, nullptr, 0, &t), CAMUSB_E_NO_CAMERA);
}

TEST(Usb, HotPlug) {
  Plugged usb;
  CheckPlugged(usb);
  ASSERT_EQ(usb.Open(), S_OK);
  // A camera plugged in while another thread lists is found.
  Camera second = NewCamera();
  std::atomic<bool> found{false};
  std::thread lister([&] {
    for (int i = 0; i < 200 && !found; ++i) {
      CamUsbDevice* devices = nullptr;
      uint32_t count = 0;
      if (camusb_list_devices(&devices, &count) == S_OK && count == 2) found = true;
      camusb_free_devices(devices);
    }
  });
  const int added = usb.testbed.Plug(*second, "ADDED");
  lister.join();
  ASSERT_GE(added, 0);
  EXPECT_TRUE(found);

  // Unplugged: the open transport's next operation finds it gone, and so do the listing
  // and a reconnect.
  usb.testbed.Unplug(usb.id);
  TestSession session(usb.device());
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, CAMUSB_E_CLOSED);
  EXPECT_EQ(camusb_status(usb.transport.get()), CAMUSB_E_CLOSED);
  CamUsbDevice* devices = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(camusb_list_devices(&devices, &count), S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(devices[0].serial, "ADDED");
  camusb_free_devices(devices);
}

TEST(Usb, OneDeviceSharedByTwoThreads) {
  Plugged usb;
  CheckPlugged(usb);
  ASSERT_EQ(usb.Open(), S_OK);
  usb.usb().fault = UsbFault::kEvents;
  {
    // The libraries loaded first, on this thread (the suite's loader is not for threads).
    TestSession first(usb.device());
    ASSERT_EQ(Operations()[kSnap].run(*first.get()).hr, S_OK);
    ASSERT_EQ(Operations()[kMovieGroup].run(*first.get()).hr, S_OK);
  }
  const uint32_t before = camsim_exchanges(usb.camera.get());
  std::atomic<int> failures{0};
  auto work = [&] {
    TestSession session(usb.device());
    for (int i = 0; i < 20; ++i)
      if (Operations()[i % 2 ? kSnap : kMovieGroup].run(*session.get()).hr != S_OK) ++failures;
  };
  std::thread reader([&] {  // a listener beside the operations
    CamEvent e;
    for (int i = 0; i < 20; ++i) camusb_read_event(usb.transport.get(), &e, 10);
  });
  std::thread a(work), b(work);
  a.join();
  b.join();
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(camsim_exchanges(usb.camera.get()), before + 40u);
  EXPECT_EQ(camusb_status(usb.transport.get()), S_OK);
}

}  // namespace

namespace {

// The host's cancel: an operation the camera never answers ends within a slice of it,
// not at its 30 s timeout, and breaks the connection; one that begins while it is raised
// sends nothing; lowered, a reconnect (which resets the camera) mends it.
TEST(UsbCancel, ACancelEndsAnUnansweredOperationAtOnce) {
  using namespace std::chrono;
  Plugged usb;
  CheckPlugged(usb);
  CamUsb* t = nullptr;
  ASSERT_EQ(camusb_open_with_timeout(0, 0, nullptr, 0, 30000, &t), S_OK);
  usb.transport.reset(t);
  TestSession session(usb.device());
  ASSERT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);  // the libraries loaded

  usb.usb().fault = camsim::UsbFault::kNoAnswer;
  steady_clock::time_point cancelled;
  std::thread host([&] {
    std::this_thread::sleep_for(milliseconds(200));
    cancelled = steady_clock::now();
    camusb_set_cancel(t, 1);
  });
  const HRESULT hr = Operations()[kSnap].run(*session.get()).hr;
  const auto ended = steady_clock::now();
  host.join();
  EXPECT_EQ(hr, CAMUSB_E_CANCELLED);
  EXPECT_LT(ended - cancelled, seconds(3));
  EXPECT_EQ(camusb_status(t), CAMUSB_E_CANCELLED);
  EXPECT_STREQ(CamUsbResultName(hr), "CAMUSB_E_CANCELLED");

  usb.usb().fault = camsim::UsbFault::kNone;
  EXPECT_EQ(camusb_reconnect(t), CAMUSB_E_CANCELLED);  // still raised
  ASSERT_EQ(camusb_set_cancel(t, 0), S_OK);
  ASSERT_EQ(camusb_reconnect(t), S_OK);
  ASSERT_EQ(camusb_set_cancel(t, 1), S_OK);
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, CAMUSB_E_CANCELLED);
  EXPECT_EQ(camusb_status(t), S_OK);  // nothing was sent
  ASSERT_EQ(camusb_set_cancel(t, 0), S_OK);
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);
  EXPECT_EQ(camusb_set_cancel(nullptr, 1), E_INVALIDARG);
}

}  // namespace
