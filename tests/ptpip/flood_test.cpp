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
#include "sdk.h"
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
// floods one of its connections without pause while it answers (or ignores) the
// operations. It stops when told, when the host goes, after 30 s, or after 50 million
// packets, whichever comes first.
class FloodingCamera {
 public:
  enum Flood { kEvents, kProbesOnCommand, kProbesOnEvents, kProbesInsteadOfTheAck };

  FloodingCamera(Flood flood, bool answers) : flood_(flood), answers_(answers) {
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
    if (flood_ == kProbesInsteadOfTheAck) {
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
    FloodOn(flood_ == kProbesOnCommand ? command_ : event_);
  }

  // Sends the flood's packets again and again, while another thread reads what the host
  // sends and answers its requests: a camera busy sending still answers.
  void FloodOn(camsim::Link& link) {
    std::atomic<bool> flooding{true};
    std::thread answering([this, &flooding] {
      while (flooding && !stop_)
        if (!Answer(command_) || (event_.open() && !Answer(event_)))
          break;
        else
          std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    // Many packets a write, so that the host always finds more waiting.
    constexpr int kBatch = 256;
    const Bytes one = flood_ == kEvents ? Event(0xC001, 0) : Packet(13);
    Bytes batch;
    for (int i = 0; i < kBatch; ++i) batch.insert(batch.end(), one.begin(), one.end());
    const auto until = Clock::now() + std::chrono::seconds(30);
    for (uint64_t n = 0; !stop_ && n < 50'000'000 && Clock::now() < until; n += kBatch) {
      if (!Send(link, batch)) break;
      flooded_ += kBatch;
    }
    flooding = false;
    answering.join();
  }
  // Reads what the host sent on `link` (Probe Responses, requests) and answers requests.
  bool Answer(camsim::Link& link) {
    while (link.Readable(0)) {
      uint32_t type = 0;
      Bytes payload;
      if (!ReadPacket(link, type, payload)) return false;
      if (type == 6 && answers_ && payload.size() >= 10) {
        const uint32_t id = payload[6] | payload[7] << 8 | payload[8] << 16 | uint32_t(payload[9]) << 24;
        if (!Send(link, Response(0x2001, id))) return false;
      }
    }
    return true;
  }

  const Flood flood_;
  const bool answers_;
  camsim::SocketsInUse sockets_;
  camsim::Link listening_, command_, event_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> flooded_{0};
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
    // Close does not wait out more than one timeout either.
    const auto start = Clock::now();
    c.transport.reset();
    EXPECT_LT(Since(start), milliseconds(kTimeoutMs) + kSlack);
    EXPECT_GT(camera.flooded(), 0u);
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
