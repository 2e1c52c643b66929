// The transport against cameras that never stop sending, over real sockets on loopback
// (natively and, in the Windows suite, through Winsock under Wine): a flood of events or
// probes cannot hold an operation, the handshake or close past its timeout plus a small
// slack; an answer that has arrived is served at once however many events wait beside
// it; and an event read that waits on one thread never holds up operations on another.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "loopback.h"
#include "packets.h"
#include "testing/sdk.h"
#include "sim/ptpip/ptpip_link.h"

namespace camsdk_ptpip_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using camsdk_test::TestSession;

constexpr uint32_t kTimeoutMs = 1000;
// What a flooded call may take beyond its timeout: the packet under way when the deadline
// passes (well under a millisecond natively, a few under Wine), and a loaded machine's
// scheduling, which in a full parallel run has reached several hundred milliseconds. A
// camera that held calls did so for tens of seconds.
constexpr milliseconds kSlack{1000};
constexpr size_t kSnap = 0, kClock = 1;

// A camera on 127.0.0.1 that does the handshake and OpenSession like a camera, then
// floods one of its connections while it answers (or ignores) the operations. A flood of
// events may be numbered (the i-th packet the event `numbered(i)`), bounded in count and
// paced; instead of a flood, a camera may send events after each answer. It stops when
// told, when the host goes, after 30 s, or after its packets are sent, whichever comes
// first.
class FloodingCamera {
 public:
  enum Flood { kEvents, kProbesOnCommand, kProbesOnEvents, kProbesInsteadOfTheAck };
  struct Plan {
    Flood flood = kEvents;
    bool answers = true;
    uint64_t packets = 50'000'000;  // of the flood, at most
    uint64_t perSecond = 0;         // 0: as fast as the host takes them
    CamEvent (*numbered)(uint64_t i) = nullptr;  // else Event(0xC001, 0) again and again
    milliseconds answerAfter{0};
    // Instead of a flood: the events `afterAnswer(n, k)`, k = 0, 1, ... until it gives
    // code 0, sent after the n-th answer (n from 0).
    CamEvent (*afterAnswer)(uint64_t n, uint32_t k) = nullptr;
  };

  FloodingCamera(Flood flood, bool answers) : FloodingCamera(Plan{flood, answers}) {}
  explicit FloodingCamera(const Plan& plan) : plan_(plan) {
    std::string error;
    EXPECT_TRUE(camsim::Link::Listen("127.0.0.1", 0, listening_, port_, error)) << error;
    thread_ = std::thread([this] { Run(); });
  }
  // After the host has closed its end: a send into a closed connection ends the flood.
  ~FloodingCamera() {
    stop_ = true;
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  uint64_t flooded() const { return flooded_; }
  // Every event of the camera sent (the flood's, or those after the answers).
  uint64_t eventsSent() const { return eventsSent_; }
  bool floodOver() const { return floodOver_; }
  // The host's requests read (after OpenSession), each counted before its answer waits.
  uint64_t requests() const { return requests_; }

  static Bytes Encode(const CamEvent& e) {
    Bytes b;
    Put(b, e.code, 2);
    Put(b, e.transactionId, 4);
    for (uint32_t i = 0; i < e.numParams; ++i) Put(b, e.params[i], 4);
    return Packet(8, b);
  }

 private:
  bool ReadPacket(camsim::Link& link, uint32_t& type, Bytes& payload) {
    uint8_t header[8];
    if (!link.Read(header, 8, stop_, 5000)) return false;
    const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
    type = header[4];
    if (length < 8 || length > 4096) return false;
    payload.resize(length - 8);
    return payload.empty() || link.Read(payload.data(), payload.size(), stop_, 5000);
  }
  bool Send(camsim::Link& link, const Bytes& packet) { return link.Write(packet.data(), packet.size()); }

  void Run() {
    uint32_t type = 0;
    Bytes payload;
    if (!listening_.Accept(command_, 5000) || !ReadPacket(command_, type, payload)) return;
    if (plan_.flood == kProbesInsteadOfTheAck) {
      FloodOn(command_);
      return;
    }
    Bytes ack;
    Put(ack, 1, 4);
    ack.insert(ack.end(), 16, 0xF1);
    Put(ack, 'f', 2);
    Put(ack, 0, 2);
    Put(ack, 0x00010000, 4);
    if (!Send(command_, Packet(2, ack)) || !listening_.Accept(event_, 5000) ||
        !ReadPacket(event_, type, payload) || !Send(event_, Packet(4)) ||
        !ReadPacket(command_, type, payload) || !Send(command_, Response(0x2001, 0)))
      return;
    FloodOn(plan_.flood == kProbesOnCommand ? command_ : event_);
  }

  // Sends the flood's packets, while another thread reads what the host sends and
  // answers its requests: a camera busy sending still answers.
  void FloodOn(camsim::Link& link) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    std::thread answering([this, until] {
      while (!stop_ && Clock::now() < until)
        if (!Answer(command_) || (event_.open() && !Answer(event_)))
          break;
        else
          std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    // Many packets a write, so that the host always finds more waiting.
    constexpr uint64_t kBatch = 256;
    const Bytes one = plan_.flood == kEvents ? Event(0xC001, 0) : Packet(13);
    Bytes batch;
    const auto start = Clock::now();
    const uint64_t packets = plan_.afterAnswer ? 0 : plan_.packets;
    for (uint64_t n = 0; !stop_ && n < packets && Clock::now() < until;) {
      const uint64_t count = std::min(kBatch, packets - n);
      batch.clear();
      for (uint64_t i = n; i < n + count; ++i) {
        const Bytes p = plan_.numbered ? Encode(plan_.numbered(i)) : one;
        batch.insert(batch.end(), p.begin(), p.end());
      }
      if (!Send(link, batch)) break;
      n += count;
      flooded_ = n;
      if (plan_.flood == kEvents) eventsSent_ = n;
      // Paced: no further ahead than the rate allows.
      while (plan_.perSecond && !stop_ &&
             n * 1'000'000 / plan_.perSecond >
                 static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           Clock::now() - start).count()))
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    floodOver_ = true;
    answering.join();
  }
  // Reads what the host sent on `link` (Probe Responses, requests) and answers requests.
  bool Answer(camsim::Link& link) {
    while (link.Readable(0)) {
      uint32_t type = 0;
      Bytes payload;
      if (!ReadPacket(link, type, payload)) return false;
      if (type == 6) ++requests_;
      if (type == 6 && plan_.answers && payload.size() >= 10) {
        const uint32_t id = payload[6] | payload[7] << 8 | payload[8] << 16 | uint32_t(payload[9]) << 24;
        if (plan_.answerAfter.count()) std::this_thread::sleep_for(plan_.answerAfter);
        if (!Send(link, Response(0x2001, id))) return false;
        if (plan_.afterAnswer) {
          for (uint32_t k = 0;; ++k) {
            const CamEvent e = plan_.afterAnswer(answered_, k);
            if (e.code == 0) break;
            if (!Send(event_, Encode(e))) return false;
            ++eventsSent_;
          }
          ++answered_;
        }
      }
    }
    return true;
  }

  const Plan plan_;
  camsim::SocketsInUse sockets_;
  camsim::Link listening_, command_, event_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false}, floodOver_{false};
  std::atomic<uint64_t> flooded_{0}, eventsSent_{0}, requests_{0};
  uint64_t answered_ = 0;
  std::thread thread_;
};

struct Connection {
  Transport transport{nullptr, camptpip_close};
  HRESULT Connect(const std::string& address) {
    CamPtpIp* t = nullptr;
    const HRESULT hr = camptpip_connect(address.c_str(), kTimeoutMs, &t);
    transport.reset(t);
    if (t) camptpip_set_timeout(t, kTimeoutMs);
    return hr;
  }
};

milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(PtpIpFlood, AnOperationEndsByItsTimeoutWhateverArrives) {
  struct Row {
    const char* name;
    FloodingCamera::Flood flood;
    bool answers;
    HRESULT expected;
  } rows[] = {
      {"answers at once, then events without end", FloodingCamera::kEvents, true, S_OK},
      {"never answers, events without end", FloodingCamera::kEvents, false, CAMPTPIP_E_TIMEOUT},
      {"never answers, probes without end on the command connection",
       FloodingCamera::kProbesOnCommand, false, CAMPTPIP_E_TIMEOUT},
      {"never answers, probes without end on the event connection",
       FloodingCamera::kProbesOnEvents, false, CAMPTPIP_E_TIMEOUT},
  };
  camsdk_test::SnapCommand();  // the library is loaded before the clock starts
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FloodingCamera camera(row.flood, row.answers);
    Connection c;
    ASSERT_EQ(c.Connect(camera.address()), S_OK);
    TestSession session(camptpip_device(c.transport.get()));
    for (int i = 0; i < (row.answers ? 5 : 1); ++i) {
      const auto start = Clock::now();
      EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, row.expected);
      const milliseconds took = Since(start);
      // Answered: S_OK at all shows that the events did not hold it to its timeout.
      if (!row.answers) {
        EXPECT_LT(took, milliseconds(kTimeoutMs) + kSlack);
      }
      RecordProperty(row.answers ? "answered_ms" : "past_the_timeout_ms",
                     static_cast<int>((row.answers ? took : took - milliseconds(kTimeoutMs)).count()));
    }
    // The calls above may end before a loaded machine ran the camera's thread at all;
    // the flood is what the row is about, so it gets up to one timeout to begin.
    for (const auto until = Clock::now() + milliseconds(kTimeoutMs);
         camera.flooded() == 0 && Clock::now() < until;)
      std::this_thread::sleep_for(milliseconds(5));
    EXPECT_GT(camera.flooded(), 0u);
    // Close does not wait out more than one timeout either.
    const auto start = Clock::now();
    c.transport.reset();
    EXPECT_LT(Since(start), milliseconds(kTimeoutMs) + kSlack);
  }
}

TEST(PtpIpFlood, ConnectingEndsByItsTimeoutWhateverArrives) {
  {
    FloodingCamera camera(FloodingCamera::kProbesInsteadOfTheAck, false);
    const auto start = Clock::now();
    Connection c;
    EXPECT_EQ(c.Connect(camera.address()), CAMPTPIP_E_TIMEOUT);
    EXPECT_LT(Since(start), milliseconds(kTimeoutMs) + kSlack);
    EXPECT_EQ(c.transport, nullptr);
  }
  // Reconnecting to a camera that floods and never answers: CloseSession ends by the
  // operation timeout, the new handshake (which this camera never takes) by the connect
  // timeout.
  FloodingCamera camera(FloodingCamera::kEvents, false);
  Connection c;
  ASSERT_EQ(c.Connect(camera.address()), S_OK);
  const auto start = Clock::now();
  EXPECT_EQ(camptpip_reconnect(c.transport.get()), CAMPTPIP_E_TIMEOUT);
  EXPECT_LT(Since(start), milliseconds(2 * kTimeoutMs) + kSlack);
}

TEST(PtpIpFlood, AWaitingEventReadNeverHoldsUpOperations) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  ASSERT_EQ(camptpip_set_timeout(net.transport.get(), kTimeoutMs), S_OK);
  camsdk_test::SetCamClockAdj();  // the library is loaded first
  std::atomic<bool> reading{true};
  std::thread listener([&] {
    CamPtpIpEvent event;
    for (int i = 0; i < 100 && reading; ++i)  // no camera event comes: each read waits it out
      EXPECT_EQ(camptpip_read_event(net.transport.get(), &event, 3000), S_FALSE);
  });
  TestSession session(camptpip_device(net.transport.get()));
  std::this_thread::sleep_for(milliseconds(50));  // the listener is waiting
  milliseconds longest{0};
  // Clock adjustments, which raise no event (a snap raises the camera's capture events).
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    EXPECT_EQ(Operations()[kClock].run(*session.get()).hr, S_OK);
    longest = std::max(longest, Since(start));
  }
  reading = false;
  listener.join();
  EXPECT_LT(longest, milliseconds(kTimeoutMs));  // its own timeout; the read waits 3 s
  EXPECT_EQ(camsim_clock_adjustments(net.camera.get()), 20u);
}

}  // namespace
}  // namespace camsdk_ptpip_test

namespace camsdk_ptpip_test {
namespace {

// The i-th event of a numbered flood: its number in the transaction ID and the first
// parameter, the rest of the packet varied with it (0 to 3 parameters).
CamEvent Numbered(uint64_t i) {
  CamEvent e = {};
  e.code = static_cast<uint16_t>(0xC000 | (i & 0xFF));
  e.transactionId = static_cast<uint32_t>(i);
  e.numParams = static_cast<uint32_t>(1 + i % 3);
  e.params[0] = static_cast<uint32_t>(i);
  for (uint32_t k = 1; k < e.numParams; ++k) e.params[k] = static_cast<uint32_t>(i * 7 + k);
  return e;
}
bool Same(const CamEvent& a, const CamEvent& b) {
  return a.code == b.code && a.reserved == b.reserved && a.transactionId == b.transactionId &&
         a.numParams == b.numParams && a.params[0] == b.params[0] && a.params[1] == b.params[1] &&
         a.params[2] == b.params[2];
}

// A capture as a camera announces it: two objects (handles 2n + 1 and 2n + 2), then
// CaptureComplete.
CamEvent Capture(uint64_t n, uint32_t k) {
  const uint32_t handle = static_cast<uint32_t>(2 * n + 1 + k);
  if (k < 2) return {0x4002, 0, static_cast<uint32_t>(n + 1), 1, {handle, 0, 0}};
  if (k == 2) return {0x400D, 0, static_cast<uint32_t>(n + 1), 0, {}};
  return {};
}
// The same, each event sent twice.
CamEvent CaptureTwice(uint64_t n, uint32_t k) { return Capture(n, k / 2); }
// What the host must receive as event i of each.
CamEvent CaptureAt(uint64_t i) { return Capture(i / 3, static_cast<uint32_t>(i % 3)); }
CamEvent CaptureTwiceAt(uint64_t i) { return CaptureAt(i / 2); }

// Reads events until the camera has sent its last (once `over`) and the host has it,
// checking each against `expected(i)`: how many came and how many were not as sent. The
// host stops reading for `pause` after its 10th.
struct Received {
  uint64_t count = 0, wrong = 0;
};
Received ReadAll(CamPtpIp* t, const FloodingCamera& camera, const std::atomic<bool>& over,
                 CamEvent (*expected)(uint64_t), milliseconds pause) {
  Received r;
  CamEvent event;
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    if (r.count == 10 && pause.count()) std::this_thread::sleep_for(pause), pause = {};
    const bool last = over && camera.floodOver() && r.count >= camera.eventsSent();
    const HRESULT hr = camptpip_read_event(t, &event, last ? 200 : 1000);
    if (hr != S_OK) {
      EXPECT_EQ(hr, S_FALSE);
      if (last || hr != S_FALSE) break;
      continue;
    }
    r.wrong += !Same(event, expected(r.count));
    ++r.count;
  }
  return r;
}

// What a host sees of a camera's events, however they come: every one, as sent, in
// order; nothing dropped; the operations beside them answered.
TEST(PtpIpEventFlow, EveryEventComesAsSentInOrder) {
  struct Row {
    const char* name;
    FloodingCamera::Plan plan;
    CamEvent (*expected)(uint64_t);
    int operations;        // run beside the events, each must succeed
    milliseconds pause;    // the host stops reading after its 10th event, this long
  } rows[] = {
      {"a flood while an operation waits 300 ms for its answer",
       {FloodingCamera::kEvents, true, 200'000, 0, Numbered, milliseconds(300)}, Numbered, 2,
       milliseconds(0)},
      {"1M events a second for 3 s",
       {FloodingCamera::kEvents, true, 3'000'000, 1'000'000, Numbered}, Numbered, 0,
       milliseconds(0)},
      {"a host that stops reading for 2 s (operations go on meanwhile)",
       {FloodingCamera::kEvents, true, 300'000, 0, Numbered}, Numbered, 20, milliseconds(2000)},
      {"two objects a capture",
       {FloodingCamera::kEvents, true, 0, 0, nullptr, milliseconds(0), Capture}, CaptureAt, 100,
       milliseconds(0)},
      {"every event twice",
       {FloodingCamera::kEvents, true, 0, 0, nullptr, milliseconds(0), CaptureTwice},
       CaptureTwiceAt, 100, milliseconds(0)},
  };
  camsdk_test::SnapCommand();  // the library is loaded before the clock starts
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FloodingCamera camera(row.plan);
    Connection c;
    ASSERT_EQ(c.Connect(camera.address()), S_OK);
    camptpip_set_timeout(c.transport.get(), 5000);
    std::atomic<int> failed{0};
    std::atomic<bool> over{false};
    std::thread operations([&] {
      TestSession session(camptpip_device(c.transport.get()));
      for (int i = 0; i < row.operations; ++i) failed += Operations()[kSnap].run(*session.get()).hr != S_OK;
      over = true;
    });
    const Received got = ReadAll(c.transport.get(), camera, over, row.expected, row.pause);
    operations.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(got.count, camera.eventsSent());
    EXPECT_EQ(got.wrong, 0u);
    EXPECT_EQ(camptpip_dropped_events(c.transport.get()), 0u);
    EXPECT_EQ(camptpip_status(c.transport.get()), S_OK);
    RecordProperty("events", static_cast<int>(got.count));
  }
}

// Threads sharing one transport while the camera floods events and a listener takes
// them: calls take turns in arrival order, so every thread gets operations done, and no
// call outlives its wait for its turn and its exchange (a timeout each) by more than
// the slack.
TEST(PtpIpEventFlow, SharedTransportCallsEndByTheirTimeoutUnderAFlood) {
  constexpr uint32_t kSharedTimeoutMs = 3000;  // a host's, for calls that share a connection
  camsdk_test::SetCamClockAdj();  // the library is loaded before the threads start
  for (int threads : {8, 16}) {
    SCOPED_TRACE(threads);
    FloodingCamera camera(FloodingCamera::kEvents, true);
    Connection c;
    ASSERT_EQ(c.Connect(camera.address()), S_OK);
    ASSERT_EQ(camptpip_set_timeout(c.transport.get(), kSharedTimeoutMs), S_OK);
    std::atomic<uint64_t> heard{0};
    ASSERT_EQ(camptpip_set_event_callback(
                  c.transport.get(), [](void* n, const CamEvent*) { ++*static_cast<std::atomic<uint64_t>*>(n); },
                  &heard),
              S_OK);
    std::vector<int> done(static_cast<size_t>(threads), 0);
    std::vector<milliseconds> longest(static_cast<size_t>(threads), milliseconds(0));
    std::vector<std::thread> running;
    // Two seconds, and until each thread has had an operation done, within 60 s: under
    // valgrind, which runs one thread at a time, the others' calls may take a thread's
    // whole timeout for a while.
    const auto until = Clock::now() + milliseconds(2000), last = Clock::now() + milliseconds(60000);
    for (int i = 0; i < threads; ++i)
      running.emplace_back([&, i] {
        TestSession session(camptpip_device(c.transport.get()));
        while ((Clock::now() < until || done[size_t(i)] == 0) && Clock::now() < last) {
          const auto start = Clock::now();
          const HRESULT hr = Operations()[kClock].run(*session.get()).hr;
          longest[size_t(i)] = std::max(longest[size_t(i)], Since(start));
          done[size_t(i)] += hr == S_OK;
        }
      });
    for (std::thread& t : running) t.join();
    ASSERT_EQ(camptpip_set_event_callback(c.transport.get(), nullptr, nullptr), S_OK);
    for (int i = 0; i < threads; ++i) {
      EXPECT_GT(done[size_t(i)], 0) << "thread " << i;
      EXPECT_LT(longest[size_t(i)], milliseconds(2 * kSharedTimeoutMs) + kSlack) << "thread " << i;
    }
    EXPECT_GT(heard.load(), 0u);
    EXPECT_EQ(camptpip_status(c.transport.get()), S_OK);
    RecordProperty("fewest_operations", *std::min_element(done.begin(), done.end()));
    RecordProperty("longest_ms", static_cast<int>(std::max_element(longest.begin(), longest.end())->count()));
  }
}

// A call that cannot get its turn before its timeout returns CAMPTPIP_E_TIMEOUT then,
// having sent nothing: the connection stays in sync, and the call ahead of it ends well.
TEST(PtpIpEventFlow, ACallThatCannotGetItsTurnEndsAtItsDeadlineInSync) {
  FloodingCamera camera({FloodingCamera::kEvents, true, 50'000'000, 0, nullptr, milliseconds(800)});
  Connection c;
  ASSERT_EQ(c.Connect(camera.address()), S_OK);
  camsdk_test::SnapCommand();
  ASSERT_EQ(camptpip_set_timeout(c.transport.get(), 5000), S_OK);
  std::atomic<HRESULT> first{E_FAIL};
  std::thread ahead([&] {
    TestSession session(camptpip_device(c.transport.get()));
    first = Operations()[kSnap].run(*session.get()).hr;  // answered after 0.8 s
  });
  // It has its turn (and its deadline) once the camera has its request: on a slow
  // machine (valgrind) that may take longer than any fixed pause.
  for (const auto until = Clock::now() + std::chrono::seconds(10);
       camera.requests() == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(camera.requests(), 1u);
  ASSERT_EQ(camptpip_set_timeout(c.transport.get(), 300), S_OK);
  TestSession session(camptpip_device(c.transport.get()));
  const auto start = Clock::now();
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, CAMPTPIP_E_TIMEOUT);
  const milliseconds took = Since(start);
  EXPECT_GE(took, milliseconds(290));
  EXPECT_LT(took, milliseconds(300) + kSlack);
  EXPECT_EQ(camptpip_status(c.transport.get()), S_OK);
  ahead.join();
  EXPECT_EQ(first.load(), S_OK);
  ASSERT_EQ(camptpip_set_timeout(c.transport.get(), 5000), S_OK);
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);
}

// camptpip_set_event_callback from several threads at once, setting and stopping, while
// events flow: every call returns, and the listener left set still hears the camera.
TEST(PtpIpEventFlow, TheCallbackMaySetFromManyThreadsAtOnce) {
  FloodingCamera camera(FloodingCamera::kEvents, true);
  Connection c;
  ASSERT_EQ(c.Connect(camera.address()), S_OK);
  static std::atomic<uint64_t> heard{0};
  const CamEventCallback count = [](void*, const CamEvent*) { ++heard; };
  std::vector<std::thread> setters;
  for (int i = 0; i < 4; ++i)
    setters.emplace_back([&, i] {
      for (int k = 0; k < 50; ++k)
        EXPECT_EQ(camptpip_set_event_callback(c.transport.get(), (k + i) % 2 ? count : nullptr, nullptr), S_OK);
    });
  for (std::thread& t : setters) t.join();
  ASSERT_EQ(camptpip_set_event_callback(c.transport.get(), count, nullptr), S_OK);
  const uint64_t before = heard;
  for (int i = 0; i < 200 && heard == before; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_GT(heard.load(), before);
  ASSERT_EQ(camptpip_set_event_callback(c.transport.get(), nullptr, nullptr), S_OK);
}

}  // namespace
}  // namespace camsdk_ptpip_test
