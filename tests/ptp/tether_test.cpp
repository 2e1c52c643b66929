// The tether tracker against scripted event sequences: every announced object handed out
// once, in order (several per capture, duplicates skipped), a capture ended by its own
// CaptureComplete only, and one deadline that events arriving meanwhile do not move.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "camptp.h"
#include "testing/test_allocator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kObjectAdded = CAMPTP_EVENT_OBJECT_ADDED;
constexpr uint16_t kCaptureComplete = CAMPTP_EVENT_CAPTURE_COMPLETE;
constexpr uint16_t kDevicePropChanged = 0x4006;

CamEvent Event(uint16_t code, uint32_t transaction, std::vector<uint32_t> params = {}) {
  CamEvent e = {};
  e.code = code;
  e.transactionId = transaction;
  e.numParams = static_cast<uint32_t>(params.size());
  for (size_t i = 0; i < params.size() && i < 3; ++i) e.params[i] = params[i];
  return e;
}
CamEvent Added(uint32_t handle, uint32_t transaction = 7) { return Event(kObjectAdded, transaction, {handle}); }
CamEvent Complete(uint32_t transaction = 7) { return Event(kCaptureComplete, transaction); }

struct Tether {
  CamPtpTether* t = nullptr;
  Tether() { EXPECT_EQ(camptp_tether_create(&t), S_OK); }
  ~Tether() { camptp_tether_destroy(t); }
  void Post(const CamEvent& e) { camptp_tether_post(t, &e); }
  CamPtpTetherCounts Counts() {
    CamPtpTetherCounts c = {};
    EXPECT_EQ(camptp_tether_counts(t, &c), S_OK);
    return c;
  }
  // Every handle next() gives, and the result that ends them.
  HRESULT Drain(std::vector<uint32_t>& handles) {
    uint32_t h = 0;
    HRESULT hr;
    while ((hr = camptp_tether_next(t, &h)) == S_OK) handles.push_back(h);
    return hr;
  }
};

struct Script {
  const char* name;
  std::vector<CamEvent> events;  // posted after the capture is expected
  std::vector<uint32_t> fetched;
  HRESULT end;
  uint32_t duplicates, completed, timedOut;
};

TEST(PtpTether, ScriptedCaptures) {
  const Script scripts[] = {
      {"one object", {Added(5), Complete()}, {5}, S_FALSE, 0, 1, 0},
      {"two objects of one capture", {Added(5), Added(6), Complete()}, {5, 6}, S_FALSE, 0, 1, 0},
      {"a duplicate announcement",
       {Added(5), Added(6), Added(5), Complete()}, {5, 6}, S_FALSE, 1, 1, 0},
      {"unrelated events in between",
       {Event(kDevicePropChanged, 0, {0x5001}), Added(5), Event(0xC001, 3, {9}), Added(6), Complete()},
       {5, 6}, S_FALSE, 0, 1, 0},
      // A CaptureComplete before any object, or of another transaction, is not this one's.
      {"a stray CaptureComplete first", {Complete(2), Added(5), Added(6), Complete()}, {5, 6}, S_FALSE, 0, 1, 0},
      {"another transaction's CaptureComplete between its objects",
       {Added(5), Complete(9), Complete(0), Added(6), Complete(7)}, {5, 6}, S_FALSE, 0, 1, 0},
      // A camera that stamps no transaction IDs: its first CaptureComplete after an object.
      {"no transaction IDs", {Added(5, 0), Added(6, 0), Complete(0), Added(7, 0)}, {5, 6, 7}, S_FALSE, 0, 1, 0},
      {"objects but no CaptureComplete", {Added(5), Added(6)}, {5, 6}, S_FALSE, 0, 0, 1},
      {"no object at all", {Complete(), Event(kDevicePropChanged, 0, {1})}, {}, CAMPTP_E_NO_PICTURE, 0, 0, 1},
      {"ObjectAdded without its parameter", {Event(kObjectAdded, 7), Complete()}, {}, CAMPTP_E_NO_PICTURE, 0, 0, 1},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    Tether t;
    ASSERT_EQ(camptp_tether_expect(t.t, 100), S_OK);
    for (const CamEvent& e : s.events) t.Post(e);
    std::vector<uint32_t> fetched;
    EXPECT_EQ(t.Drain(fetched), s.end);
    EXPECT_EQ(fetched, s.fetched);
    const CamPtpTetherCounts c = t.Counts();
    EXPECT_EQ(c.duplicates, s.duplicates);
    EXPECT_EQ(c.completed, s.completed);
    EXPECT_EQ(c.timedOut, s.timedOut);
    EXPECT_EQ(c.expected, 1u);
    EXPECT_EQ(c.queued, 0u);
    // Once the capture has ended, nothing is waited for.
    uint32_t h = 0;
    EXPECT_EQ(camptp_tether_next(t.t, &h), S_FALSE);
  }
}

// Three captures of two objects each, with each capture's first object announced again
// in the next one: six objects, each once, in order; an object announced after its
// capture ended (by a camera's own button) is fetched too.
TEST(PtpTether, EveryObjectOfEveryCaptureOnce) {
  Tether t;
  std::vector<uint32_t> fetched;
  for (uint32_t shot = 0; shot < 3; ++shot) {
    ASSERT_EQ(camptp_tether_expect(t.t, 1000), S_OK);
    const uint32_t tid = 10 + shot, first = 100 + 2 * shot;
    if (shot) t.Post(Added(first - 2, tid));
    t.Post(Added(first, tid));
    t.Post(Added(first + 1, tid));
    t.Post(Complete(tid));
    EXPECT_EQ(t.Drain(fetched), S_FALSE);
  }
  t.Post(Added(200, 0));
  EXPECT_EQ(t.Drain(fetched), S_FALSE);
  EXPECT_EQ(fetched, (std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 200}));
  const CamPtpTetherCounts c = t.Counts();
  EXPECT_EQ(c.announced, 7u);
  EXPECT_EQ(c.duplicates, 2u);
  EXPECT_EQ(c.expected, 3u);
  EXPECT_EQ(c.completed, 3u);
}

// Events posted from another thread while next() waits: each object wakes it at once,
// and a CaptureComplete every 20 ms of no capture of ours neither ends the wait nor
// restarts the deadline, which ends it at 300 ms (with generous slack for a loaded
// machine, never before).
TEST(PtpTether, OneDeadlineThatOtherEventsDoNotMove) {
  Tether t;
  std::atomic<bool> stop{false};
  std::thread camera([&] {
    for (int i = 0; i < 200 && !stop; ++i) {
      t.Post(Complete(0));
      t.Post(Event(kDevicePropChanged, 0, {0x5001}));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  ASSERT_EQ(camptp_tether_expect(t.t, 300), S_OK);
  const auto start = Clock::now();
  uint32_t h = 0;
  EXPECT_EQ(camptp_tether_next(t.t, &h), CAMPTP_E_NO_PICTURE);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(waited, 299);
  EXPECT_LT(waited, 3000);

  // An object posted while next() waits hands it out long before the deadline.
  ASSERT_EQ(camptp_tether_expect(t.t, 10000), S_OK);
  std::thread shutter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    t.Post(Added(42, 5));
  });
  const auto asked = Clock::now();
  EXPECT_EQ(camptp_tether_next(t.t, &h), S_OK);
  EXPECT_EQ(h, 42u);
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
  shutter.join();
  stop = true;
  camera.join();
  // The capture ends with the CaptureComplete of its object's transaction.
  t.Post(Complete(5));
  EXPECT_EQ(camptp_tether_next(t.t, &h), S_FALSE);
  EXPECT_EQ(t.Counts().completed, 1u);
}

// The bounds: at most CAMPTP_TETHER_QUEUE waiting (one more dropped and counted, and
// queued when announced again), the latest CAMPTP_TETHER_REMEMBERED remembered.
TEST(PtpTether, BoundedQueueAndMemory) {
  Tether t;
  for (uint32_t h = 1; h <= CAMPTP_TETHER_QUEUE + 1; ++h) t.Post(Added(h));
  CamPtpTetherCounts c = t.Counts();
  EXPECT_EQ(c.queued, CAMPTP_TETHER_QUEUE);
  EXPECT_EQ(c.dropped, 1u);
  std::vector<uint32_t> fetched;
  EXPECT_EQ(t.Drain(fetched), S_FALSE);
  ASSERT_EQ(fetched.size(), CAMPTP_TETHER_QUEUE);
  EXPECT_EQ(fetched.back(), CAMPTP_TETHER_QUEUE);
  t.Post(Added(CAMPTP_TETHER_QUEUE + 1));  // the dropped one, announced again
  t.Post(Added(1));                        // remembered: skipped
  fetched.clear();
  EXPECT_EQ(t.Drain(fetched), S_FALSE);
  EXPECT_EQ(fetched, std::vector<uint32_t>{CAMPTP_TETHER_QUEUE + 1});
  // Past CAMPTP_TETHER_REMEMBERED newer handles, handle 1 is forgotten.
  for (uint32_t h = 0; h < CAMPTP_TETHER_REMEMBERED; ++h) {
    t.Post(Added(10000 + h));
    uint32_t got = 0;
    ASSERT_EQ(camptp_tether_next(t.t, &got), S_OK);
  }
  t.Post(Added(1));
  fetched.clear();
  EXPECT_EQ(t.Drain(fetched), S_FALSE);
  EXPECT_EQ(fetched, std::vector<uint32_t>{1});
}

TEST(PtpTether, ArgumentsAndMemory) {
  CamPtpTether* t = reinterpret_cast<CamPtpTether*>(&t);
  EXPECT_EQ(camptp_tether_create(nullptr), E_INVALIDARG);
  camsdk_test_alloc_reset(1);
  EXPECT_EQ(camptp_tether_create(&t), E_OUTOFMEMORY);
  EXPECT_EQ(t, reinterpret_cast<CamPtpTether*>(&t));  // left as it was
  camsdk_test_alloc_reset(0);
  Tether tether;
  uint32_t h = 0;
  CamPtpTetherCounts c = {};
  EXPECT_EQ(camptp_tether_expect(nullptr, 1), E_INVALIDARG);
  EXPECT_EQ(camptp_tether_next(nullptr, &h), E_INVALIDARG);
  EXPECT_EQ(camptp_tether_next(tether.t, nullptr), E_INVALIDARG);
  EXPECT_EQ(camptp_tether_counts(nullptr, &c), E_INVALIDARG);
  EXPECT_EQ(camptp_tether_counts(tether.t, nullptr), E_INVALIDARG);
  camptp_tether_post(nullptr, nullptr);
  camptp_tether_post(tether.t, nullptr);
  camptp_tether_destroy(nullptr);
  // Nothing expected: next() does not wait.
  EXPECT_EQ(camptp_tether_next(tether.t, &h), S_FALSE);
  EXPECT_EQ(tether.Counts().otherEvents, 0u);
}

}  // namespace
