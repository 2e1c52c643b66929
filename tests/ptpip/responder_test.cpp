// The simulated camera's responder with several initiators: transports at once from
// several threads, each with its own session over the one camera; the two connections of
// an initiator paired by their connection number (raw clients that send what a transport
// never would); the bounds on initiators and on those still waiting for their event
// connection; stopping; listening again at once on the same port; and why it cannot
// listen.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "loopback.h"
#include "testing/sdk.h"
#include "sim/ptpip/ptpip_link.h"
#include "sim/ptpip/ptpip_responder.h"
#include "sim/ptpip/system_reason.h"

using namespace camsdk_ptpip_test;
using camsdk_test::TestSession;
using camsim::Link;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kSnap = 0, kClock = 1, kMovieGroup = 6;
constexpr uint32_t kMaxHosts = CAMSIM_SERVER_MAX_HOSTS;
static_assert(kMaxHosts == camsim::Responder::kMaxHosts);
constexpr size_t kMaxWaiting = camsim::Responder::kMaxWaiting;

const camsim::SocketsInUse sockets;  // for the raw clients' sockets
std::atomic<bool> never{false};       // the raw clients' reads are never stopped

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Init Command Request: GUID, the name "h", version 1.0.
const std::vector<uint8_t> kInitCommand = {
    0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
    0x68, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
std::vector<uint8_t> InitEvent(uint32_t number) {
  std::vector<uint8_t> p = {0x0C, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
  Put32(p, number);
  return p;
}
// Operation Request, no data phase.
std::vector<uint8_t> Request(uint16_t code, uint32_t transactionId, std::vector<uint32_t> params = {}) {
  std::vector<uint8_t> p;
  Put32(p, static_cast<uint32_t>(18 + 4 * params.size()));
  Put32(p, 6);
  Put32(p, 1);
  p.push_back(static_cast<uint8_t>(code));
  p.push_back(static_cast<uint8_t>(code >> 8));
  Put32(p, transactionId);
  for (uint32_t v : params) Put32(p, v);
  return p;
}
const std::vector<uint8_t> kInitEventAck = {0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kInitFailRejected = {0x0C, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
                                                0x01, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kInitFailBusy = {0x0C, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
                                            0x02, 0x00, 0x00, 0x00};

// The next packet on `link` whole (header and payload), or nothing when it closed or
// nothing came within `ms`.
std::vector<uint8_t> Receive(Link& link, int ms = 5000) {
  std::vector<uint8_t> p(8);
  if (!link.Read(p.data(), 8, never, ms)) return {};
  const uint32_t length = U32(p.data());
  if (length < 8 || length > 1024) return {};
  p.resize(length);
  if (length > 8 && !link.Read(p.data() + 8, length - 8, never, ms)) return {};
  return p;
}

// True when the responder closed `link` within `ms` (with nothing more to read).
bool Closed(Link& link, int ms = 5000) {
  uint8_t byte;
  return link.Readable(ms) && !link.Read(&byte, 1, never, 100);
}

// An initiator written by hand.
struct RawHost {
  Link command, event;
  uint32_t number = 0;  // from the Ack

  // Init Command on a new connection; the answer.
  std::vector<uint8_t> InitCommand(uint16_t port) {
    if (!Link::Connect("127.0.0.1", port, command) || !command.Write(kInitCommand.data(), kInitCommand.size()))
      return {};
    std::vector<uint8_t> answer = Receive(command);
    if (answer.size() >= 12 && U32(&answer[4]) == 2) number = U32(&answer[8]);
    return answer;
  }
  bool Acked(uint16_t port) { return InitCommand(port).size() > 12 && number != 0; }
  // Init Event with `n` on a new connection; the answer.
  std::vector<uint8_t> InitEvent(uint16_t port, uint32_t n) {
    const std::vector<uint8_t> request = ::InitEvent(n);
    if (!Link::Connect("127.0.0.1", port, event) || !event.Write(request.data(), request.size())) return {};
    return Receive(event);
  }
  // An operation without data: its response code, or 0 for anything else.
  uint16_t Operate(uint16_t code, uint32_t transactionId, std::vector<uint32_t> params = {}) {
    const std::vector<uint8_t> request = Request(code, transactionId, std::move(params));
    if (!command.Write(request.data(), request.size())) return 0;
    const std::vector<uint8_t> response = Receive(command);
    if (response.size() < 14 || U32(&response[4]) != 7 || U32(&response[10]) != transactionId) return 0;
    return static_cast<uint16_t>(response[8] | response[9] << 8);
  }
};

uint16_t PortOf(const Loopback& net) { return camsim_server_port(net.server.get()); }

CamPtpIp* Connected(const std::string& address, HRESULT& hr) {
  CamPtpIp* t = nullptr;
  hr = camptpip_connect(address.c_str(), 0, &t);
  return t;
}

TEST(Responder, EightTransportsAtOnceEachWithItsOwnSession) {
  constexpr int kThreads = 8, kTries = 4, kRounds = 20;
  Camera local = NewCamera();
  TestSession inProcess(camsim_device(local.get()));
  const Outcome movie = Operations()[kMovieGroup].run(*inProcess.get());
  ASSERT_EQ(movie.hr, S_OK);
  camsdk_test::SnapCommand();  // the libraries are loaded before the threads start
  camsdk_test::GetCamDataGroupMovie();

  Loopback net;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE(attempt);
    HRESULT connected[kThreads];
    int wrong[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        Transport t(Connected(net.address(), connected[i]), camptpip_close);
        if (!t) return;
        TestSession session(camptpip_device(t.get()));
        for (int round = 0; round < kRounds; ++round) {
          wrong[i] += Operations()[kSnap].run(*session.get()).hr != S_OK;
          wrong[i] += !(Operations()[kMovieGroup].run(*session.get()) == movie);
        }
      });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(connected[i], S_OK) << "transport " << i;
      EXPECT_EQ(wrong[i], 0) << "transport " << i;
    }
  }
  EXPECT_EQ(camsim_snap_count(net.camera.get()), uint32_t{kTries * kThreads * kRounds});
  EXPECT_EQ(camsim_server_connections(net.server.get()), uint32_t{kTries * kThreads});
}

TEST(Responder, ASecondHostWhileTheFirstHasALiveSession) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  TestSession first(camptpip_device(net.transport.get()));
  ASSERT_EQ(Operations()[kSnap].run(*first.get()).hr, S_OK);

  const auto start = Clock::now();
  HRESULT hr;
  Transport second(Connected(net.address(), hr), camptpip_close);
  ASSERT_EQ(hr, S_OK);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  TestSession other(camptpip_device(second.get()));
  EXPECT_EQ(Operations()[kMovieGroup].run(*other.get()).hr, S_OK);
  EXPECT_EQ(Operations()[kSnap].run(*first.get()).hr, S_OK);

  // A third with a session of its own: closed while the others' are open, then opened
  // although theirs are.
  RawHost third;
  ASSERT_TRUE(third.Acked(PortOf(net)));
  ASSERT_EQ(third.InitEvent(PortOf(net), third.number), kInitEventAck);
  EXPECT_EQ(third.Operate(0x9012, 1), 0x2003);     // Session Not Open
  EXPECT_EQ(third.Operate(0x1003, 2), 0x2003);     // nor can it be closed
  EXPECT_EQ(third.Operate(0x1002, 0, {1}), 0x2001);  // OpenSession
  EXPECT_EQ(third.Operate(0x1002, 0, {1}), 0x201E);  // Session Already Open: its own
  EXPECT_EQ(Operations()[kSnap].run(*first.get()).hr, S_OK);

  second.reset();  // the others go on
  EXPECT_EQ(Operations()[kSnap].run(*first.get()).hr, S_OK);
  EXPECT_EQ(third.Operate(0x1003, 1), 0x2001);
  EXPECT_EQ(camsim_snap_count(net.camera.get()), 4u);
  EXPECT_EQ(camsim_server_connections(net.server.get()), 3u);
}

TEST(Responder, EventsGoToTheHostThatCausedThem) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  HRESULT hr;
  Transport second(Connected(net.address(), hr), camptpip_close);
  ASSERT_EQ(hr, S_OK);
  camsim_fault_network(net.camera.get(), CAMSIM_NET_EVENTS);
  TestSession a(camptpip_device(net.transport.get())), b(camptpip_device(second.get()));
  // Clock adjustments: a snap also raises the camera's capture events, which every host gets.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Operations()[kClock].run(*a.get()).hr, S_OK);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Operations()[kClock].run(*b.get()).hr, S_OK);

  for (auto [transport, sent] : {std::pair{net.transport.get(), 3u}, std::pair{second.get(), 5u}}) {
    std::vector<CamPtpIpEvent> got;
    CamPtpIpEvent event;
    while (got.size() <= sent && camptpip_read_event(transport, &event, 500) == S_OK) got.push_back(event);
    ASSERT_EQ(got.size(), sent);
    for (uint32_t i = 0; i < sent; ++i) EXPECT_EQ(got[i].transactionId, i + 1);  // its own operations
  }
}

TEST(Responder, ConnectionsArePairedByTheirNumber) {
  Loopback net;
  const uint16_t port = PortOf(net);
  camsim_fault_network(net.camera.get(), CAMSIM_NET_EVENTS);  // an event shows which pair
  RawHost a, b;
  ASSERT_TRUE(a.Acked(port));
  ASSERT_TRUE(b.Acked(port));
  ASSERT_NE(a.number, b.number);

  RawHost stranger;  // a number no one was given
  EXPECT_EQ(stranger.InitEvent(port, a.number + b.number + 1), kInitFailRejected);
  EXPECT_TRUE(Closed(stranger.event));

  // The second host's event connection first: each pairs with its own.
  ASSERT_EQ(b.InitEvent(port, b.number), kInitEventAck);
  ASSERT_EQ(a.InitEvent(port, a.number), kInitEventAck);
  EXPECT_EQ(a.Operate(0x1002, 0x0A, {1}), 0x2001);
  EXPECT_EQ(b.Operate(0x1002, 0x0B, {1}), 0x2001);
  for (auto [host, transactionId] : {std::pair{&a, 0x0Au}, std::pair{&b, 0x0Bu}}) {
    const std::vector<uint8_t> event = Receive(host->event, 2000);
    ASSERT_EQ(event.size(), 8u + 10u);
    EXPECT_EQ(U32(&event[4]), 8u);  // Event
    EXPECT_EQ(U32(&event[10]), transactionId);
    EXPECT_FALSE(host->event.Readable(100));  // and no other
  }

  RawHost late;  // a number already paired
  EXPECT_EQ(late.InitEvent(port, a.number), kInitFailRejected);
  EXPECT_TRUE(Closed(late.event));
  EXPECT_EQ(camsim_server_connections(net.server.get()), 2u);
}

// What the responder does with a connection's first packet when it is not a good Init.
struct FirstPacket {
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> answer;  // before it closes; none: closed unanswered
};

TEST(Responder, AConnectionThatDoesNotBeginWithAGoodInit) {
  const FirstPacket cases[] = {
      {"Init Event before any Init Command", InitEvent(1), kInitFailRejected},
      {"Init Event without its number", {0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}, kInitFailRejected},
      {"Init Command without its version",
       {0x1C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
        0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x68, 0x00, 0x00, 0x00},
       kInitFailRejected},
      {"an operation", Request(0x1002, 0, {1}), {}},
      {"a probe", {0x08, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00}, {}},
      {"a length below 8", {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, {}},
  };
  Loopback net;
  for (const FirstPacket& c : cases) {
    SCOPED_TRACE(c.name);
    Link link;
    ASSERT_TRUE(Link::Connect("127.0.0.1", PortOf(net), link));
    ASSERT_TRUE(link.Write(c.bytes.data(), c.bytes.size()));
    if (!c.answer.empty()) {
      EXPECT_EQ(Receive(link), c.answer);
    }
    EXPECT_TRUE(Closed(link));
  }
  EXPECT_EQ(net.Connect(), S_OK);  // and the next initiator is served
  EXPECT_EQ(camsim_server_connections(net.server.get()), 1u);
}

TEST(Responder, ConnectionsNotYetPairedAreBoundedInNumberAndTime) {
  Loopback net;
  const uint16_t port = PortOf(net);
  // Initiators waiting for their event connection.
  std::vector<RawHost> waiting(kMaxWaiting);
  for (RawHost& host : waiting) ASSERT_TRUE(host.Acked(port));
  RawHost oneMore;
  EXPECT_EQ(oneMore.InitCommand(port), kInitFailBusy);
  EXPECT_TRUE(Closed(oneMore.command));
  // Connections whose first packet has not come whole: silent ones, and one that stops
  // halfway through its header.
  std::vector<Link> greeting(camsim::Responder::kMaxGreeting);
  for (Link& link : greeting) ASSERT_TRUE(Link::Connect("127.0.0.1", port, link));
  ASSERT_TRUE(greeting[0].Write(kInitCommand.data(), 4));
  Link beyond;
  ASSERT_TRUE(Link::Connect("127.0.0.1", port, beyond));
  EXPECT_TRUE(Closed(beyond, 1000));

  // Each is closed after its time, and the next initiator is served.
  const auto start = Clock::now();
  constexpr int kTime = camsim::Responder::kPairMs + 3000;
  for (RawHost& host : waiting) EXPECT_TRUE(Closed(host.command, kTime));
  for (Link& link : greeting) EXPECT_TRUE(Closed(link, kTime));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTime));
  EXPECT_EQ(waiting[0].InitEvent(port, waiting[0].number), kInitFailRejected);
  EXPECT_EQ(net.Connect(), S_OK);
}

TEST(Responder, InitiatorsBeyondTheBoundHearBusy) {
  Loopback net;
  std::vector<Transport> served;
  for (uint32_t i = 0; i < kMaxHosts; ++i) {
    HRESULT hr;
    served.emplace_back(Connected(net.address(), hr), camptpip_close);
    ASSERT_EQ(hr, S_OK) << "host " << i;
  }
  HRESULT hr;
  EXPECT_EQ(Transport(Connected(net.address(), hr), camptpip_close), nullptr);
  EXPECT_EQ(hr, CAMPTPIP_E_INIT_FAIL);
  RawHost raw;
  EXPECT_EQ(raw.InitCommand(PortOf(net)), kInitFailBusy);

  // Every one served still works; when one leaves, the next is served.
  for (Transport& t : served) {
    TestSession session(camptpip_device(t.get()));
    EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);
  }
  served.pop_back();
  Transport next(nullptr, camptpip_close);
  for (int tries = 0; !next && tries < 40; ++tries) {  // its host's thread ends within a moment
    next.reset(Connected(net.address(), hr));
    if (!next) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(camsim_snap_count(net.camera.get()), kMaxHosts);
}

TEST(Responder, StopClosesEveryConnectionOfEveryHost) {
  Loopback net;
  const uint16_t port = PortOf(net);
  std::vector<Transport> served;
  for (int i = 0; i < 3; ++i) {
    HRESULT hr;
    served.emplace_back(Connected(net.address(), hr), camptpip_close);
    ASSERT_EQ(hr, S_OK);
  }
  RawHost waiting, greeting;
  ASSERT_TRUE(waiting.Acked(port));
  ASSERT_TRUE(Link::Connect("127.0.0.1", port, greeting.command));  // says nothing
  camsim_fault_network(net.camera.get(), CAMSIM_NET_STALL);
  TestSession stalled(camptpip_device(served[0].get()));
  ASSERT_EQ(camptpip_set_timeout(served[0].get(), 60000), S_OK);
  std::thread caller([&] { Operations()[kSnap].run(*stalled.get()); });  // waits on the stall
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const auto start = Clock::now();
  net.server.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  caller.join();  // the stalled operation ends with its connection
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(Closed(waiting.command, 1000));
  EXPECT_TRUE(Closed(greeting.command, 1000));
  camsim_clear_faults(net.camera.get());
  for (Transport& t : served) {
    TestSession session(camptpip_device(t.get()));
    EXPECT_NE(Operations()[kSnap].run(*session.get()).hr, S_OK);
  }
}

TEST(Responder, ListensAgainOnTheSamePortAtOnce) {
  Camera camera = NewCamera();
  Server server(camsim_listen(camera.get(), "127.0.0.1", 0), camsim_server_stop);
  ASSERT_NE(server, nullptr);
  const uint16_t port = camsim_server_port(server.get());
  const std::string address = "127.0.0.1:" + std::to_string(port);
  HRESULT hr;
  Transport t(Connected(address, hr), camptpip_close);
  ASSERT_EQ(hr, S_OK);
  TestSession session(camptpip_device(t.get()));
  for (int restart = 0; restart < 3; ++restart) {
    SCOPED_TRACE(restart);
    ASSERT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);
    server.reset();  // it closes first: its side of the connections waits in TIME_WAIT
    server.reset(camsim_listen(camera.get(), "127.0.0.1", port));
    ASSERT_NE(server, nullptr) << camsim::SystemReason(camsim::LastSystemError());
    EXPECT_EQ(camptpip_reconnect(t.get()), S_OK);
  }
}

#if defined(_WIN32)
constexpr int kInUse = 10048, kInvalid = 10022;  // WSAEADDRINUSE, WSAEINVAL
#else
constexpr int kInUse = EADDRINUSE, kInvalid = EINVAL;
#endif

TEST(Responder, WhenItCannotListenItSaysWhy) {
  const camsim::SocketsInUse inUse;  // its own, whatever count earlier tests left
  Camera camera = NewCamera();
  Link other;  // another program's listener
  uint16_t port = 0;
  std::string error;
  ASSERT_TRUE(Link::Listen("127.0.0.1", 0, other, port, error)) << error;

  camsim::SetLastSystemError(0);
  EXPECT_EQ(camsim_listen(camera.get(), "127.0.0.1", port), nullptr);
  EXPECT_EQ(camsim::LastSystemError(), kInUse);
  {
    camsim::SimCamera sim;
    std::mutex lock;
    camsim::Responder responder(sim, lock);
    int code = 0;
    EXPECT_FALSE(responder.Start("127.0.0.1", port, error, &code));
    EXPECT_EQ(code, kInUse);
    const std::string expected = "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " +
                                 camsim::SystemReason(kInUse);
    EXPECT_EQ(error, expected);
    EXPECT_GT(camsim::SystemReason(kInUse).size(), 8u);  // words, not just a number
  }
  // A camsim server's own port is as taken.
  Server first(camsim_listen(camera.get(), "127.0.0.1", 0), camsim_server_stop);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(camsim_listen(camera.get(), "127.0.0.1", camsim_server_port(first.get())), nullptr);
  EXPECT_EQ(camsim::LastSystemError(), kInUse);

  for (const char* address : {"localhost", "127.0.0.1.5", ""}) {
    SCOPED_TRACE(address);
    camsim::SetLastSystemError(0);
    EXPECT_EQ(camsim_listen(camera.get(), address, 0), nullptr);
    EXPECT_EQ(camsim::LastSystemError(), kInvalid);
  }
  camsim::SetLastSystemError(0);
  EXPECT_EQ(camsim_listen(camera.get(), nullptr, 0), nullptr);
  EXPECT_EQ(camsim::LastSystemError(), kInvalid);
}

}  // namespace
