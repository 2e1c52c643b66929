// Events without polling: the transport's own thread hands each event to the host's
// callback, in order; the callback may call the same transport (an operation, stopping
// the events, closing it) without a deadlock, and stopping from another thread waits for
// a callback under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback.h"
#include "testing/sdk.h"

namespace camsdk_ptpip_test {
namespace {

using camsdk_test::TestSession;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Clock adjustments: each answer brings the fault's one event (a snap also raises the
// camera's own capture events).
constexpr size_t kClock = 1;

// What a callback saw, and a way to wait for it.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<CamEvent> events;
  std::thread::id thread;

  void Add(const CamEvent& e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
    thread = std::this_thread::get_id();
    changed.notify_all();
  }
  bool WaitFor(size_t n, milliseconds within = seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, within, [&] { return events.size() >= n; });
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return events.size();
  }
};

void Record(void* context, const CamEvent* event) { static_cast<Seen*>(context)->Add(*event); }

struct Evented : Loopback {
  Evented() {
    EXPECT_EQ(Connect(), S_OK);
    camsim_fault_network(camera.get(), CAMSIM_NET_EVENTS);  // an event before each answer
  }
  HRESULT Adjust() {
    TestSession session(camptpip_device(transport.get()));
    return Operations()[kClock].run(*session.get()).hr;
  }
};

TEST(PtpIpEvents, TheCallbackGetsEveryEventInOrderOnTheTransportsThread) {
  Seen seen;  // outlives the transport, whose thread calls into it
  Evented net;
  ASSERT_EQ(camptpip_set_event_callback(net.transport.get(), Record, &seen), S_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(net.Adjust(), S_OK);
  ASSERT_TRUE(seen.WaitFor(10));
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(seen.events[i].code, 0xC001);
    EXPECT_EQ(seen.events[i].params[0], i + 1);
  }
  EXPECT_NE(seen.thread, std::this_thread::get_id());
  // Stopped: no more calls, and the events stay queued for camptpip_read_event.
  ASSERT_EQ(camptpip_set_event_callback(net.transport.get(), nullptr, nullptr), S_OK);
  ASSERT_EQ(net.Adjust(), S_OK);
  CamEvent event;
  EXPECT_EQ(camptpip_read_event(net.transport.get(), &event, 5000), S_OK);
  EXPECT_EQ(event.params[0], 11u);
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(camptpip_set_event_callback(nullptr, Record, &seen), E_INVALIDARG);
}

// A callback that adjusts the clock again on each event until it has seen five.
struct Chain {
  CamPtpIp* transport = nullptr;
  Seen seen;
  std::atomic<HRESULT> last{S_OK};
};

TEST(PtpIpEvents, TheCallbackMayRunOperationsOnTheSameTransport) {
  Chain chain;  // outlives the transport, whose thread calls into it
  Evented net;
  chain.transport = net.transport.get();
  auto again = [](void* context, const CamEvent* event) {
    auto* c = static_cast<Chain*>(context);
    c->seen.Add(*event);
    if (c->seen.size() >= 5) return;
    TestSession session(camptpip_device(c->transport));
    c->last = Operations()[kClock].run(*session.get()).hr;
  };
  ASSERT_EQ(camptpip_set_event_callback(net.transport.get(), again, &chain), S_OK);
  ASSERT_EQ(net.Adjust(), S_OK);
  ASSERT_TRUE(chain.seen.WaitFor(5));
  EXPECT_EQ(chain.last.load(), S_OK);
  EXPECT_EQ(camsim_clock_adjustments(net.camera.get()), 5u);
}

TEST(PtpIpEvents, TheCallbackMayStopItsEventsOrCloseItsTransport) {
  {  // stopping from the callback: the thread ends when the callback returns
    Seen again;  // outlives the transport, whose thread calls into it
    Evented net;
    struct Stopper {
      CamPtpIp* transport = nullptr;
      Seen seen;
      HRESULT stopped = E_FAIL;
    } stopper;
    stopper.transport = net.transport.get();
    auto stop = [](void* context, const CamEvent* event) {
      auto* s = static_cast<Stopper*>(context);
      s->stopped = camptpip_set_event_callback(s->transport, nullptr, nullptr);
      s->seen.Add(*event);
    };
    ASSERT_EQ(camptpip_set_event_callback(net.transport.get(), stop, &stopper), S_OK);
    ASSERT_EQ(net.Adjust(), S_OK);
    ASSERT_TRUE(stopper.seen.WaitFor(1));
    EXPECT_EQ(stopper.stopped, S_OK);
    ASSERT_EQ(net.Adjust(), S_OK);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(stopper.seen.size(), 1u);
    // And it can be started again.
    ASSERT_EQ(camptpip_set_event_callback(net.transport.get(), Record, &again), S_OK);
    ASSERT_EQ(net.Adjust(), S_OK);
    EXPECT_TRUE(again.WaitFor(1));
  }
  {  // closing from the callback: closed on the transport's thread once it returns
    Evented net;
    struct Closer {
      CamPtpIp* transport = nullptr;
      Seen seen;
    } closer;
    closer.transport = net.transport.release();
    auto close = [](void* context, const CamEvent* event) {
      auto* c = static_cast<Closer*>(context);
      camptpip_close(c->transport);
      c->seen.Add(*event);
    };
    ASSERT_EQ(camptpip_set_event_callback(closer.transport, close, &closer), S_OK);
    TestSession session(camptpip_device(closer.transport));
    ASSERT_EQ(Operations()[kClock].run(*session.get()).hr, S_OK);
    ASSERT_TRUE(closer.seen.WaitFor(1));
    // Freed on the transport's thread after the callback returned (the sanitizer and
    // valgrind runs see that nothing leaks or is used after it); the camera still answers.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(net.Connect(), S_OK);
  }
}

TEST(PtpIpEvents, StoppingWaitsForTheCallbackUnderWay) {
  Seen seen;  // outlives the transport, whose thread calls into it
  Evented net;
  struct Slow {
    std::atomic<bool> inside{false}, done{false};
  } slow;
  auto linger = [](void* context, const CamEvent*) {
    auto* s = static_cast<Slow*>(context);
    s->inside = true;
    std::this_thread::sleep_for(milliseconds(300));
    s->done = true;
  };
  ASSERT_EQ(camptpip_set_event_callback(net.transport.get(), linger, &slow), S_OK);
  ASSERT_EQ(net.Adjust(), S_OK);
  for (int i = 0; i < 200 && !slow.inside; ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(slow.inside);
  EXPECT_EQ(camptpip_set_event_callback(net.transport.get(), nullptr, nullptr), S_OK);
  EXPECT_TRUE(slow.done);
  // camptpip_close stops a running listener too (the fixture closes it).
  ASSERT_EQ(camptpip_set_event_callback(net.transport.get(), Record, &seen), S_OK);
}

}  // namespace
}  // namespace camsdk_ptpip_test
