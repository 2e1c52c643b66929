// The transports' PTP session over PTP/IP framing, driven by a scripted camera on a
// clock of its own (scripted_wire.h): each row says what the camera sends and when, and
// what the operation returns and by when. The deadline holds whatever arrives (events,
// probes or data without end, on either connection, in an operation, the handshake,
// CloseSession or an event read); an answer that has arrived is served before events;
// and what the camera sent unasked is caught before the next request goes out. The gate
// serves turns in arrival order.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "transport/gate.h"
#include "ptpip/ptpip_framing.h"
#include "scripted_wire.h"
#include "transport/session.h"

namespace camsdk_ptpip_test {
namespace {

using camtransport::Session;
using Arrival = ScriptedWire::Arrival;
using Flood = ScriptedWire::Flood;

constexpr uint32_t kTimeoutMs = 2000;
// How far past its deadline a call may end on the scripted clock: the reads under way
// when the deadline passes.
constexpr microseconds kSlack = 100 * kReadCost;
constexpr uint32_t kProbeRequest = 13, kProbeResponse = 14, kOperationRequest = 6;

const Bytes kOpened = Response(0x2001, 0);  // OpenSession's answer

// A connected session (the handshake's packets are the framing's own, tested below).
struct Connected {
  ScriptedWire wire;
  camptpip::PtpIpFraming framing{wire};
  Session session{framing};
  uint8_t out[30 + 64] = {};
  uint32_t actual = 0;

  explicit Connected(ScriptedWire::Script command = {}, ScriptedWire::Script event = {}) {
    // The script counts the reads: OpenSession is the first request.
    for (Arrival& a : command.arrivals)
      if (a.request > 0) ++a.request;
    if (command.flood.request > 0) ++command.flood.request;
    command.arrivals.insert(command.arrivals.begin(), Arrival{1, microseconds(0), kOpened});
    wire.script[0] = std::move(command);
    wire.script[1] = std::move(event);
    EXPECT_EQ(session.Open(wire.now + milliseconds(kTimeoutMs)), S_OK);
  }
  // A read through the escape, as the SDK sends one.
  HRESULT Read(uint16_t code = 0x9033, uint32_t outSize = sizeof(out)) {
    uint8_t in[38] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    in[CAM_COMMAND_NEXT_PHASE_AT] = CAM_NEXT_PHASE_READ;
    actual = 0xFFFF;
    return session.Escape(CAM_ESCAPE_PTP_VENDOR_COMMAND, in, sizeof in, out, outSize, &actual,
                          kTimeoutMs);
  }
  // The packets of `type` the host sent on `channel`.
  int Sent(Channel channel, uint32_t type) const {
    const Bytes& b = wire.sent[channel == Channel::kCommand ? 0 : 1];
    int n = 0;
    for (size_t at = 0; at + 8 <= b.size();) {
      const uint32_t length = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
      n += static_cast<uint32_t>(b[at + 4] | b[at + 5] << 8) == type;
      at += length;
    }
    return n;
  }
};

const Flood kEventsWithoutEnd{microseconds(0), microseconds(100), Event(0xC001, 0)};
const Flood kProbesWithoutEnd{microseconds(0), microseconds(100), Packet(kProbeRequest)};

struct OperationRow {
  const char* name;
  ScriptedWire::Script command;  // after OpenSession's answer
  ScriptedWire::Script event;
  std::vector<HRESULT> results;  // of reads run one after the other
  milliseconds endsBy;           // the last read ends this long after it began, at most
  int requestsSent;              // Operation Requests sent after OpenSession's
};

TEST(Session, TheDeadlineHoldsWhateverTheCameraSends) {
  const milliseconds timeout(kTimeoutMs);
  const OperationRow rows[] = {
      {"the answer at once", {{{1, microseconds(0), Response(0x2001, 1)}}}, {},
       {S_OK}, milliseconds(1), 1},
      {"the answer at once, events without end", {{{1, microseconds(0), Response(0x2001, 1)}}},
       {{}, kEventsWithoutEnd}, {S_OK}, milliseconds(1), 1},
      {"the answer after 500 ms of events", {{{1, milliseconds(500), Response(0x2001, 1)}}},
       {{}, kEventsWithoutEnd}, {S_OK}, milliseconds(501), 1},
      {"no answer, events without end", {}, {{}, kEventsWithoutEnd},
       {CAMPTPIP_E_TIMEOUT}, timeout, 1},
      {"no answer, probes without end on the event connection", {}, {{}, kProbesWithoutEnd},
       {CAMPTPIP_E_TIMEOUT}, timeout, 1},
      {"no answer, probes without end on the command connection", {{}, kProbesWithoutEnd}, {},
       {CAMPTPIP_E_TIMEOUT}, timeout, 1},
      {"probes without end on both connections", {{}, kProbesWithoutEnd}, {{}, kProbesWithoutEnd},
       {CAMPTPIP_E_TIMEOUT}, timeout, 1},
      {"a data phase that trickles", {{{1, microseconds(0), StartData(1, 1000000)}},
                                      {microseconds(0), milliseconds(1), DataPiece(10, 1, {7}), 1}},
       {}, {CAMPTPIP_E_TIMEOUT}, timeout, 1},
      {"a data phase without end", {{{1, microseconds(0), StartData(1, 0xFFFFFFE1u)}},
                                    {microseconds(0), microseconds(1), DataPiece(10, 1, Bytes(60000, 7)), 1}},
       {}, {CAMPTPIP_E_TIMEOUT}, timeout, 1},
      {"a wrong transaction ID", {{{1, microseconds(0), Response(0x2001, 9)}}}, {},
       {CAMPTPIP_E_PROTOCOL}, milliseconds(1), 1},
      {"a Probe Response in an operation is let pass",
       {{{1, microseconds(0), Then(Packet(kProbeResponse), Response(0x2001, 1))}}}, {},
       {S_OK}, milliseconds(1), 1},
      // Leftovers: found before the next request goes out, which is then not sent.
      {"a response twice", {{{1, microseconds(0), Then(Response(0x2001, 1), Response(0x2001, 1))}}},
       {}, {S_OK, CAMPTPIP_E_PROTOCOL}, milliseconds(1), 1},
      {"data after the response",
       {{{1, microseconds(0), Then(Response(0x2001, 1), DataPiece(12, 1, {1, 2}))}}}, {},
       {S_OK, CAMPTPIP_E_PROTOCOL}, milliseconds(1), 1},
      // A duplicate that comes after the check is another transaction's answer.
      {"a response twice, the second during the next operation",
       {{{1, microseconds(0), Response(0x2001, 1)}, {1, milliseconds(1), Response(0x2001, 1)}}}, {},
       {S_OK, CAMPTPIP_E_PROTOCOL}, milliseconds(1), 2},
      // Between operations only probes belong on the command connection, and are answered.
      {"a probe between operations",
       {{{1, microseconds(0), Then(Response(0x2001, 1), Packet(kProbeRequest))},
         {2, microseconds(10), Response(0x2001, 2)}}},
       {}, {S_OK, S_OK}, milliseconds(2), 2},
      {"a Probe Response between operations",
       {{{1, microseconds(0), Then(Response(0x2001, 1), Packet(kProbeResponse))},
         {2, microseconds(10), Response(0x2001, 2)}}},
       {}, {S_OK, S_OK}, milliseconds(2), 2},
  };
  for (const OperationRow& row : rows) {
    SCOPED_TRACE(row.name);
    Connected c(row.command, row.event);
    const int requestsBefore = c.Sent(Channel::kCommand, kOperationRequest);
    Deadline began{};
    for (size_t i = 0; i < row.results.size(); ++i) {
      SCOPED_TRACE(i);
      began = c.wire.now;
      const HRESULT hr = c.Read();
      EXPECT_EQ(hr, row.results[i]);
      EXPECT_EQ(c.actual, SUCCEEDED(hr) ? 30u : 0u);
    }
    const auto took = c.wire.now - began;
    EXPECT_LE(took, row.endsBy + kSlack);
    if (row.results.back() == CAMPTPIP_E_TIMEOUT) {
      EXPECT_GE(took, timeout);
    }
    EXPECT_EQ(c.Sent(Channel::kCommand, kOperationRequest) - requestsBefore, row.requestsSent);
    EXPECT_EQ(c.session.status(), FAILED(row.results.back()) ? row.results.back() : S_OK);
  }
}

TEST(Session, ProbesAreAnsweredWhereTheyCame) {
  Connected c({{{1, microseconds(0), Then(Packet(kProbeRequest), Response(0x2001, 1))}}},
              {{{0, microseconds(0), Packet(kProbeRequest)}}});
  EXPECT_EQ(c.Read(), S_OK);
  EXPECT_EQ(c.Sent(Channel::kCommand, kProbeResponse), 1);
  EXPECT_EQ(c.Sent(Channel::kEvent, kProbeResponse), 1);
}

TEST(Session, CloseSessionIsBoundedWhateverTheCameraSends) {
  for (const Flood& flood : {kEventsWithoutEnd, kProbesWithoutEnd}) {
    Connected c({}, {{}, flood});
    const Deadline began = c.wire.now;
    c.session.Close(kTimeoutMs);
    EXPECT_LE(c.wire.now - began, milliseconds(kTimeoutMs) + kSlack);
    EXPECT_EQ(c.Sent(Channel::kCommand, kOperationRequest), 2);  // OpenSession, CloseSession
  }
}

TEST(Session, TheHandshakeIsBoundedWhateverTheCameraSends) {
  struct Row {
    const char* name;
    ScriptedWire::Script command, event;
  } rows[] = {
      {"probes without end instead of the Init Command Ack", {{}, kProbesWithoutEnd}, {}},
      {"probes without end instead of the Init Event Ack",
       {{{0, microseconds(0), Packet(2, Then(Then(Bytes{1, 0, 0, 0}, Bytes(16, 0xAB)),
                                         Bytes{'c', 0, 0, 0, 0, 0, 1, 0}))}}},
       {{}, kProbesWithoutEnd}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedWire wire;
    wire.script[0] = row.command;
    wire.script[1] = row.event;
    camptpip::PtpIpFraming framing(wire);
    const Deadline deadline = wire.now + milliseconds(kTimeoutMs);
    EXPECT_EQ(framing.Handshake(camptpip::Identity{}, deadline), CAMPTPIP_E_TIMEOUT);
    EXPECT_LE(wire.now, deadline + kSlack);
  }
}

TEST(Session, AnEventReadIsBoundedAndTakesEventsInOrder) {
  const Bytes split = Event(0x4002, 7);
  struct Row {
    const char* name;
    ScriptedWire::Script event;
    uint32_t waitMs;
    HRESULT expected;
    milliseconds endsBy;
  } rows[] = {
      {"nothing comes", {}, 300, S_FALSE, milliseconds(300)},
      {"probes without end", {{}, kProbesWithoutEnd}, 300, S_FALSE, milliseconds(300)},
      {"an event after 100 ms", {{{0, milliseconds(100), Event(0x4002, 7)}}}, 300, S_OK,
       milliseconds(100)},
      {"only what has arrived", {{{0, milliseconds(100), Event(0x4002, 7)}}}, 0, S_FALSE,
       milliseconds(0)},
      {"an event in two parts, 50 ms apart",
       {{{0, milliseconds(0), Bytes(split.begin(), split.begin() + 5)},
         {0, milliseconds(50), Bytes(split.begin() + 5, split.end())}}},
       300, S_OK, milliseconds(50)},
      {"a packet that is no event", {{{0, milliseconds(10), Response(0x2001, 1)}}}, 300,
       CAMPTPIP_E_PROTOCOL, milliseconds(10)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Connected c({}, row.event);
    camtransport::Gate gate;
    auto current = [&c](HRESULT&, uint32_t& packetTimeoutMs) {
      packetTimeoutMs = kTimeoutMs;
      return &c.session;
    };
    CamEvent event = {};
    const Deadline began = c.wire.now;
    EXPECT_EQ(gate.ReadEvent(current, event, row.waitMs), row.expected);
    EXPECT_LE(c.wire.now - began, row.endsBy + kSlack);
    if (row.expected == S_OK) {
      EXPECT_EQ(event.code, 0x4002);
      EXPECT_EQ(event.transactionId, 7u);
    }
  }
}

TEST(Session, EscapeArgumentsAndTheAnswersHeader) {
  Connected c({{{1, microseconds(0), Then(StartData(1, 4), Then(DataPiece(12, 1, {1, 2, 3, 4}),
                                                                Response(0x2019, 1)))},
                {2, microseconds(0), Then(StartData(2, 65), Then(DataPiece(12, 2, Bytes(65, 9)),
                                                                 Response(0x2001, 2)))},
                {3, microseconds(0), Response(0x2001, 3)}}});
  uint8_t in[38] = {};
  uint32_t actual = 0;
  EXPECT_EQ(c.session.Escape(0x101, in, 38, c.out, 94, &actual, kTimeoutMs), E_NOTIMPL);
  EXPECT_EQ(c.session.Escape(0x100, in, 37, c.out, 94, &actual, kTimeoutMs), E_INVALIDARG);
  EXPECT_EQ(c.session.Escape(0x100, nullptr, 38, c.out, 94, &actual, kTimeoutMs), E_INVALIDARG);
  EXPECT_EQ(c.session.Escape(0x100, in, 38, c.out, 94, nullptr, kTimeoutMs), E_INVALIDARG);
  EXPECT_EQ(c.Read(0x9033, 29), CAMPTPIP_E_INSUFFICIENT_BUFFER);
  in[CAM_COMMAND_NUM_PARAMS_AT] = 6;
  EXPECT_EQ(c.session.Escape(0x100, in, 38, c.out, 94, &actual, kTimeoutMs), E_INVALIDARG);
  EXPECT_EQ(c.Sent(Channel::kCommand, kOperationRequest), 1);  // OpenSession's only

  // A refusal is an answer: its code, the session's IDs, the data.
  EXPECT_EQ(c.Read(), S_OK);
  EXPECT_EQ(c.actual, 34u);
  const uint8_t header[14] = {0x19, 0x20, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(c.out, c.out + 14), Bytes(header, header + 14));
  EXPECT_EQ(Bytes(c.out + 30, c.out + 34), (Bytes{1, 2, 3, 4}));
  // 65 bytes do not fit 64: read and dropped, in sync, and the next one runs.
  EXPECT_EQ(c.Read(), CAMPTPIP_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(c.actual, 0u);
  EXPECT_EQ(c.session.status(), S_OK);
  EXPECT_EQ(c.Read(), S_OK);
}

TEST(Session, ABrokenSessionFailsAtOnceWithoutTheCamera) {
  Connected c({{{1, microseconds(0), Then(Response(0x2001, 9), Response(0x2001, 2))}}},
              {{{0, microseconds(0), Event(0x4002, 1)}}});
  EXPECT_EQ(c.Read(), CAMPTPIP_E_PROTOCOL);
  const Bytes sentBefore = c.wire.sent[0];
  const Deadline at = c.wire.now;
  EXPECT_EQ(c.Read(), CAMPTPIP_E_PROTOCOL);
  CamEvent event;
  EXPECT_EQ(c.session.ReadEvent(event, at + milliseconds(100), at + milliseconds(100)),
            CAMPTPIP_E_PROTOCOL);
  c.session.Close(kTimeoutMs);
  EXPECT_EQ(c.wire.sent[0], sentBefore);
  EXPECT_EQ(c.wire.now, at);
}

TEST(Session, TransactionIdsRiseAndARefusedOpenSessionIsReported) {
  Connected c({{{1, microseconds(0), Response(0x2001, 1)}, {2, microseconds(0), Response(0x2001, 2)}}});
  EXPECT_EQ(c.Read(), S_OK);
  EXPECT_EQ(c.Read(), S_OK);
  EXPECT_EQ(c.out[6], 2);
  // OpenSession refused: the camera's code as the SDK reports a refusal.
  ScriptedWire wire;
  wire.script[0].arrivals = {{1, microseconds(0), Response(0x201E, 0)}};
  camptpip::PtpIpFraming framing(wire);
  Session refused(framing);
  EXPECT_EQ(refused.Open(wire.now + milliseconds(kTimeoutMs)), CAM_DEVICE_RESULT(0x201E));
}

}  // namespace
}  // namespace camsdk_ptpip_test

namespace camsdk_ptpip_test {
namespace {

TEST(Session, TheHandshakeIntroducesTheHostAndKeepsTheCamerasIdentity) {
  ScriptedWire wire;
  Bytes ack = Then(Bytes{7, 0, 0, 0}, Bytes(16, 0xC7));
  ack = Then(ack, Bytes{'n', 0, 0x3D, 0xD8, 0, 0});  // "n", a lone high surrogate
  wire.script[0].arrivals = {{0, microseconds(0), Packet(2, Then(ack, Bytes{0, 0, 1, 0}))}};
  wire.script[1].arrivals = {{0, microseconds(0), Packet(4)}};
  camptpip::PtpIpFraming framing(wire);
  camptpip::Identity host;
  for (int i = 0; i < 16; ++i) host.guid[i] = static_cast<uint8_t>(i);
  host.name[0] = u'h';
  host.name[1] = u'\u00E9';
  ASSERT_EQ(framing.Handshake(host, wire.now + milliseconds(kTimeoutMs)), S_OK);

  // Init Command Request: the GUID, the name in UTF-16LE with its NUL, version 1.0.
  Bytes request = Packet(1, Then(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                 Bytes{'h', 0, 0xE9, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(Bytes(wire.sent[0].begin(), wire.sent[0].begin() + static_cast<long>(request.size())),
            request);
  EXPECT_EQ(wire.sent[1], Packet(3, {7, 0, 0, 0}));  // Init Event Request: the Ack's number
  EXPECT_EQ(framing.connectionNumber(), 7u);
  EXPECT_EQ(framing.camera().guid[15], 0xC7);
  EXPECT_EQ(framing.camera().name[0], u'n');
  EXPECT_EQ(framing.camera().name[1], 0xD83D);
  EXPECT_EQ(framing.camera().version, 0x00010000u);
}

}  // namespace
}  // namespace camsdk_ptpip_test

namespace camsdk_ptpip_test {
namespace {

// The gate serves turns in the order they were taken; one that cannot be had by its
// deadline leaves the line at the deadline, and those behind it keep their places.
TEST(Gate, TurnsComeInArrivalOrderAndOneNotHadLeavesTheLine) {
  camtransport::Gate gate;
  std::vector<int> order;
  std::mutex orderLock;
  auto take = [&](int name) {
    camtransport::Gate::Turn turn(gate);
    std::lock_guard<std::mutex> lock(orderLock);
    order.push_back(name);
  };
  std::vector<std::thread> waiting;
  {
    camtransport::Gate::Turn held(gate);
    for (int name : {1, 2, 3}) {
      waiting.emplace_back(take, name);
      std::this_thread::sleep_for(milliseconds(100));  // in the line before the next
    }
    const auto start = std::chrono::steady_clock::now();
    camtransport::Gate::Turn late(gate, camtransport::After(200));
    EXPECT_FALSE(late.had());
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
  }
  for (std::thread& t : waiting) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  camtransport::Gate::Turn again(gate, camtransport::After(0));
  EXPECT_TRUE(again.had());
}

}  // namespace
}  // namespace camsdk_ptpip_test
