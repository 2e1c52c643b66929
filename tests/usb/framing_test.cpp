// The USB framing over scripted pipes: what it sends, how it reads each container the
// camera may send (the zero-length packet after a multiple of the packet size, data that
// do not fit, containers too short or too long, the wrong type, code or transaction ID),
// the recovery after a stall and after a timeout, and events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/scripted_pipes.h"
#include "usb/container_framing.h"
#include "usb/string_descriptor.h"

using camusb::ContainerFraming;
using camusb_test::Container;
using camusb_test::ScriptedPipes;

namespace {

// Runs ContainerFraming against ScriptedPipes, whose queues hold what the camera sends and whose
// clock moves only when a read or a wait finds nothing, so timeouts are exact and no test sleeps.
// A test scripts packets or a fault first, then calls Receive, which builds a new framing, request
// and answer for one transaction, and finally checks the result, the pipes' counters and what is
// left in the queues. The tests of sending and of events call the framing directly, since they
// need its other methods.
constexpr uint16_t kRead = 0x9033, kOk = 0x2001;
constexpr uint32_t kId = 5;
enum : uint16_t { kCommand = 1, kData = 2, kResponse = 3, kEvent = 4 };

struct Sink final : camtransport::EventSink {
  std::vector<CamEvent> events;
  uint32_t capacity = UINT32_MAX;
  uint32_t room() const override { return capacity - static_cast<uint32_t>(events.size()); }
  void Push(const CamEvent& e) override { events.push_back(e); }
};

// The step of 7 makes neighbouring bytes differ, so data placed a few bytes off fail the
// comparison. Values wrap at 256: index 36 gives 253 and index 37 gives 260, stored as 4.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

struct Received {
  HRESULT hr = S_OK;
  camtransport::Answer answer;
  std::vector<uint8_t> buffer;  // the response buffer: 30 bytes of header, then dataIn
};

Received Receive(ScriptedPipes& pipes, size_t capacity, bool write = false,
                 uint32_t timeoutMs = 1000) {
  ContainerFraming framing(pipes);
  Sink sink;
  camtransport::Request request;
  request.code = kRead;
  request.transactionId = kId;
  request.hasDataOut = write;
  Received r;
  r.buffer.assign(CAM_RESPONSE_HEADER_SIZE + capacity, 0xEE);
  r.answer.buffer = r.buffer.data();
  r.answer.dataInCapacity = capacity;
  r.hr = framing.Receive(request, r.answer, sink, pipes.now + std::chrono::milliseconds(timeoutMs));
  return r;
}

// One answer as the camera sends it, and what the framing makes of it.
struct ReadCase {
  const char* name;
  std::vector<std::vector<uint8_t>> containers;  // each sent as its own transfer
  size_t capacity;
  HRESULT expected;
  uint64_t dataBytes;  // the data-in phase's length, when expected is S_OK
  size_t transferPackets = SIZE_MAX;  // the most packets one read may ask for
};

const std::vector<uint8_t> kResponseOk = Container(kResponse, kOk, kId);

const ReadCase kReadCases[] = {
    {"data and response", {Container(kData, kRead, kId, Bytes(100)), kResponseOk}, 4096, S_OK, 100},
    {"no data", {kResponseOk}, 4096, S_OK, 0},
    {"no data, no room", {kResponseOk}, 0, S_OK, 0},
    // 12 + 500 = 512: a zero-length packet follows. With room for 500 the first read
    // fills exactly and leaves the ZLP for the next; with more room the ZLP ends it.
    {"a packet's length, exact room", {Container(kData, kRead, kId, Bytes(500)), kResponseOk}, 500, S_OK, 500},
    {"a packet's length, more room", {Container(kData, kRead, kId, Bytes(500)), kResponseOk}, 4096, S_OK, 500},
    {"two packets' length", {Container(kData, kRead, kId, Bytes(1012)), kResponseOk}, 1012, S_OK, 1012},
    {"many packets", {Container(kData, kRead, kId, Bytes(70000)), kResponseOk}, 70000, S_OK, 70000},
    {"data longer than the room: dropped", {Container(kData, kRead, kId, Bytes(3000)), kResponseOk}, 100, S_OK, 3000},
    {"data longer than the room, a packet's multiple", {Container(kData, kRead, kId, Bytes(20468)), kResponseOk}, 700, S_OK, 20468},
    // Longer than one transfer: the rest straight into the buffer, then through scratch.
    {"data longer than a transfer", {Container(kData, kRead, kId, Bytes(5000)), kResponseOk}, 5000, S_OK, 5000, 2},
    {"data longer than a transfer and the room", {Container(kData, kRead, kId, Bytes(9000)), kResponseOk}, 5000, S_OK, 9000, 2},
    {"data longer than a transfer, whole packets", {Container(kData, kRead, kId, Bytes(4084)), kResponseOk}, 4084, S_OK, 4084, 3},
    {"zero-length packets before the response", {{}, {}, kResponseOk}, 64, S_OK, 0},
    {"response with parameters", {Container(kResponse, kOk, kId, {1, 0, 0, 0, 2, 0, 0, 0})}, 64, S_OK, 0},
    {"response with parameters, room for data", {Container(kResponse, kOk, kId, {1, 0, 0, 0, 2, 0, 0, 0})}, 4096, S_OK, 0},
    {"data longer than its length", {Container(kData, kRead, kId, Bytes(104), 12 + 100), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"data shorter than its length", {Container(kData, kRead, kId, Bytes(600), 12 + 2000), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"data shorter, dropped part", {Container(kData, kRead, kId, Bytes(600), 12 + 2000), kResponseOk}, 10, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"data shorter, a later transfer", {Container(kData, kRead, kId, Bytes(3000), 12 + 5000), kResponseOk}, 5000, CAM_TRANSPORT_E_PROTOCOL, 0, 2},
    // The first transfer fills scratch; the next brings more than the length leaves.
    {"data longer, a later transfer", {Container(kData, kRead, kId, Bytes(20600), 12 + 20000), kResponseOk}, 100, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"data longer, a later transfer in place", {Container(kData, kRead, kId, Bytes(3000), 12 + 2000), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0, 1},
    {"data of unknown length", {Container(kData, kRead, kId, Bytes(8), 0xFFFFFFFF), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"data length below a header", {Container(kData, kRead, kId, {}, 8), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"data of another operation", {Container(kData, kRead + 1, kId, Bytes(10)), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"data of another transaction", {Container(kData, kRead, kId + 1, Bytes(10)), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"two data phases", {Container(kData, kRead, kId, Bytes(10)), Container(kData, kRead, kId, Bytes(10)), kResponseOk}, 4096, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"response of another transaction", {Container(kResponse, kOk, kId + 1)}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"response shorter than a header", {{12, 0, 0, 0, 3, 0, 1, 0x20}}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"response shorter than its length", {Container(kResponse, kOk, kId, {}, 16)}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"response longer than its length", {Container(kResponse, kOk, kId, {0, 0, 0, 0}, 12)}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"response with six parameters", {Container(kResponse, kOk, kId, std::vector<uint8_t>(24))}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"response with a parameter's part", {Container(kResponse, kOk, kId, {1, 2})}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"an event on bulk-in", {Container(kEvent, 0xC001, kId), kResponseOk}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
    {"a command from the camera", {Container(kCommand, kRead, kId), kResponseOk}, 64, CAM_TRANSPORT_E_PROTOCOL, 0},
};

TEST(UsbFraming, EveryContainerTheCameraMaySend) {
  for (const size_t packet : {512u, 64u}) {
    for (const ReadCase& c : kReadCases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(packet);
      ScriptedPipes pipes(packet);
      pipes.transferPackets = c.transferPackets;
      for (const auto& container : c.containers) {
        if (container.size() < 12) pipes.packets.push_back(container);  // as it is
        else pipes.Send(container);
      }
      const Received r = Receive(pipes, c.capacity);
      ASSERT_EQ(r.hr, c.expected);
      if (c.expected != S_OK) continue;
      EXPECT_EQ(r.answer.code, kOk);
      EXPECT_EQ(r.answer.transactionId, kId);
      EXPECT_EQ(r.answer.dataInBytes, c.dataBytes);
      EXPECT_TRUE(pipes.packets.empty()) << "not in sync: " << pipes.packets.size() << " packets left";
      // The data that fit, in place; nothing past the room written.
      const std::vector<uint8_t> sent = Bytes(static_cast<size_t>(c.dataBytes));
      const size_t fit = std::min<size_t>(c.capacity, sent.size());
      EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + fit, r.answer.DataIn().data()));
      for (size_t i = fit; i < c.capacity; ++i) ASSERT_EQ(r.answer.DataIn().data()[i], 0xEE) << i;
      if (c.containers.back().size() > 12) {
        EXPECT_EQ(r.answer.numParams, 2u);
        EXPECT_EQ(r.answer.params[1], 2u);
      }
    }
  }
}

// A well-formed data container is refused solely because the request has data out, so one
// operation cannot carry data both ways.
TEST(UsbFraming, NoDataInBesideAWrite) {
  ScriptedPipes pipes;
  pipes.Send(Container(kData, kRead, kId, Bytes(4)));
  pipes.Send(kResponseOk);
  EXPECT_EQ(Receive(pipes, 64, /*write=*/true).hr, CAM_TRANSPORT_E_PROTOCOL);
}

TEST(UsbFraming, SendsACommandAndAWritesDataEachAsOneTransfer) {
  struct Case {
    size_t dataOut;
    // The 12-byte header counts towards the packets of 512: 500 makes 512 and 1012 makes 1024, so
    // both need the zero-length packet, while 1013 makes 1025 and ends in a short one. With no
    // bytes to send, the data container still goes out as a bare header.
    size_t transfers;  // command, data, and a ZLP when the data container fills packets
  } cases[] = {{0, 2}, {10, 2}, {500, 3}, {1012, 3}, {1013, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataOut);
    ScriptedPipes pipes;
    ContainerFraming framing(pipes);
    const std::vector<uint8_t> data = Bytes(c.dataOut);
    camtransport::Request request;
    request.code = 0x9016;
    request.transactionId = 0x01020304;
    request.params[0] = 0xAABBCCDD;
    request.numParams = 1;
    request.hasDataOut = true;
    request.dataOut = data.data();
    request.dataOutSize = data.size();
    ASSERT_EQ(framing.Send(request, pipes.now), S_OK);
    ASSERT_EQ(pipes.written.size(), c.transfers);
    // Fields are little-endian: the length is 12 + 4 for one parameter, and the ID 0x01020304 goes
    // out as 4, 3, 2, 1.
    EXPECT_EQ(pipes.written[0], (std::vector<uint8_t>{16, 0, 0, 0, 1, 0, 0x16, 0x90, 4, 3, 2, 1,
                                                      0xDD, 0xCC, 0xBB, 0xAA}));
    std::vector<uint8_t> expected = Container(kData, 0x9016, 0x01020304, data);
    EXPECT_EQ(pipes.written[1], expected);
    if (c.transfers == 3) {
      EXPECT_TRUE(pipes.written[2].empty());
    }
  }
}

TEST(UsbFraming, AStallIsAnsweredWithTheCamerasStatusInSync) {
  struct Case {
    // A status of 0x2001 equals kOk and cannot stand as the answer to a stalled operation, so
    // 0x2002 is reported in its place; any other status, here 0x2019, passes through unchanged.
    uint16_t status, code;
  } cases[] = {{0x2001, 0x2002}, {0x2019, 0x2019}};
  for (const Case& c : cases) {
    ScriptedPipes pipes;
    pipes.stalled = true;
    pipes.deviceStatus = c.status;
    const Received r = Receive(pipes, 64);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.answer.code, c.code);
    EXPECT_EQ(r.answer.transactionId, kId);
    EXPECT_EQ(r.answer.dataInBytes, 0u);
    // The pipes report the stall on every read until the halts are cleared, so one clear has to be
    // enough.
    EXPECT_EQ(pipes.clears, 1u);
    EXPECT_FALSE(pipes.stalled);
  }
}

// Whatever the camera does, an operation ends by its deadline: the recovery after a stall
// or a timeout runs in the time the transfers leave it (kRecoveryMs, a quarter of a short
// timeout), each request with its share, so that Device Reset is still sent in time.
struct DeadlineCase {
  const char* name;
  void (*camera)(ScriptedPipes&);
  HRESULT expected;
  uint32_t cancels, resets;
  bool takesAll;  // the recovery's requests wait to their deadlines: the whole timeout
  bool write = false;  // the operation has a data-out phase
};
const DeadlineCase kDeadlineCases[] = {
    {"answers nothing", [](ScriptedPipes& p) { p.writesTaken = 0, p.controlsHang = true; },
     CAM_TRANSPORT_E_TIMEOUT, 0, 0, false},  // the command never taken: nothing to cancel
    {"takes the command, not its data", [](ScriptedPipes& p) { p.writesTaken = 1, p.deviceStatus = 0x2019; },
     CAM_TRANSPORT_E_TIMEOUT, 1, 1, false, true},
    {"takes commands only", [](ScriptedPipes& p) { p.controlsHang = true; },
     CAM_TRANSPORT_E_TIMEOUT, 1, 1, true},
    {"cancels, then ready", [](ScriptedPipes&) {}, CAM_TRANSPORT_E_TIMEOUT, 1, 0, false},
    {"cancels, still busy", [](ScriptedPipes& p) { p.deviceStatus = 0x2019; },
     CAM_TRANSPORT_E_TIMEOUT, 1, 1, false},
    {"stalls", [](ScriptedPipes& p) { p.stalled = true; }, S_OK, 0, 0, false},
    {"stalls, halt clear unanswered", [](ScriptedPipes& p) { p.stalled = p.controlsHang = true; },
     CAM_TRANSPORT_E_TIMEOUT, 0, 0, false},  // the clear's share spent, the status not asked
};

TEST(UsbFraming, EveryOperationEndsByItsDeadlineRecoveryIncluded) {
  for (const uint32_t timeoutMs : {2000u, 100u}) {
    for (const DeadlineCase& c : kDeadlineCases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(timeoutMs);
      ScriptedPipes pipes;
      c.camera(pipes);
      ContainerFraming framing(pipes);
      Sink sink;
      camtransport::Request request;
      request.code = kRead;
      request.transactionId = kId;
      const uint8_t data[4] = {1, 2, 3, 4};
      request.hasDataOut = c.write;
      request.dataOut = data;
      request.dataOutSize = sizeof data;
      uint8_t out[CAM_RESPONSE_HEADER_SIZE + 64];
      camtransport::Answer answer;
      answer.buffer = out;
      answer.dataInCapacity = 64;
      const auto start = pipes.now, deadline = start + std::chrono::milliseconds(timeoutMs);
      HRESULT hr = framing.Send(request, deadline);
      if (SUCCEEDED(hr)) hr = framing.Receive(request, answer, sink, deadline);
      EXPECT_EQ(hr, c.expected);
      EXPECT_LE(pipes.now, deadline);
      if (c.takesAll) {
        EXPECT_EQ(pipes.now, deadline);
      }
      EXPECT_EQ(pipes.cancels, c.cancels);
      EXPECT_EQ(pipes.resets, c.resets);
      if (c.resets) {
        EXPECT_GE(pipes.resetTime, std::chrono::milliseconds(timeoutMs) / 4 / 3);
      }
      EXPECT_EQ(framing.sentDeviceReset(), c.resets > 0);
    }
  }
}

// What the recovery itself may meet: a stall in the middle of the data, a halt that
// cannot be cleared, a status that cannot be read.
struct RecoveryCase {
  const char* name;
  void (*camera)(ScriptedPipes&);
  HRESULT expected;
};
const RecoveryCase kRecoveryCases[] = {
    {"a stall during the data", [](ScriptedPipes& p) { p.stallAfter = 3, p.transferPackets = 2; }, S_OK},
    {"a stall during the data, dropped part", [](ScriptedPipes& p) { p.stallAfter = 40; }, S_OK},
    {"halt clear refused", [](ScriptedPipes& p) { p.stalled = true, p.clearResult = camusb::kStalled; },
     CAM_TRANSPORT_E_PROTOCOL},
    {"halt clear, device gone", [](ScriptedPipes& p) { p.stalled = true, p.clearResult = CAM_TRANSPORT_E_CLOSED; },
     CAM_TRANSPORT_E_CLOSED},
    {"status refused", [](ScriptedPipes& p) { p.stalled = true, p.statusResult = camusb::kStalled; },
     CAM_TRANSPORT_E_PROTOCOL},
    {"status, device gone", [](ScriptedPipes& p) { p.stallAfter = 3, p.statusResult = CAM_TRANSPORT_E_CLOSED; },
     CAM_TRANSPORT_E_CLOSED},
};

TEST(UsbFraming, WhatTheRecoveryMeets) {
  for (const RecoveryCase& c : kRecoveryCases) {
    SCOPED_TRACE(c.name);
    ScriptedPipes pipes;
    pipes.deviceStatus = 0x2019;
    c.camera(pipes);
    pipes.Send(Container(kData, kRead, kId, Bytes(30000)));
    pipes.Send(kResponseOk);
    const Received r = Receive(pipes, 5000);
    ASSERT_EQ(r.hr, c.expected);
    if (c.expected != S_OK) continue;
    // The camera's status answers the operation; no data are reported.
    EXPECT_EQ(r.answer.code, 0x2019);
    EXPECT_EQ(r.answer.dataInBytes, 0u);
    EXPECT_EQ(pipes.clears, 1u);
    EXPECT_FALSE(pipes.stalled);
  }
}

TEST(UsbFraming, EventsGoToTheSinkAndCannotHoldAnOperation) {
  ScriptedPipes pipes;
  ContainerFraming framing(pipes);
  Sink sink;
  pipes.interrupts.push_back(Container(kEvent, 0xC001, 9, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
  pipes.interrupts.push_back(Container(kEvent, 0x4002, 0));
  EXPECT_EQ(framing.ReadEvents(sink, pipes.now, pipes.now), S_OK);
  EXPECT_EQ(framing.ReadEvents(sink, pipes.now, pipes.now), S_OK);
  EXPECT_EQ(framing.ReadEvents(sink, pipes.now + std::chrono::milliseconds(5), pipes.now), S_FALSE);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].code, 0xC001);
  EXPECT_EQ(sink.events[0].transactionId, 9u);
  EXPECT_EQ(sink.events[0].numParams, 3u);
  EXPECT_EQ(sink.events[0].params[2], 3u);
  EXPECT_EQ(sink.events[1].code, 0x4002);
  EXPECT_EQ(sink.events[1].numParams, 0u);

  // A flood: the response that has come is served; with none, the deadline holds.
  pipes.floodEvents = true;
  pipes.Send(kResponseOk);
  EXPECT_EQ(Receive(pipes, 64).hr, S_OK);
  const auto start = pipes.now;
  EXPECT_EQ(Receive(pipes, 64, false, 100).hr, CAM_TRANSPORT_E_TIMEOUT);
  EXPECT_LE(pipes.now - start, std::chrono::milliseconds(100));
  EXPECT_GE(pipes.now - start, std::chrono::milliseconds(75));  // the recovery's quarter kept
}

// Flow control: an event is taken only while the queue has room; the next waits on the
// endpoint (not polled meanwhile), and nothing is lost or dropped.
TEST(UsbFraming, EventsAreTakenOnlyWhileTheQueueHasRoom) {
  ScriptedPipes pipes;
  ContainerFraming framing(pipes);
  Sink sink;
  sink.capacity = 2;
  for (uint8_t i = 0; i < 5; ++i) pipes.interrupts.push_back(Container(kEvent, 0x4002, 0, {i, 0, 0, 0}));
  EXPECT_EQ(framing.ReadEvents(sink, pipes.now, pipes.now), S_OK);
  EXPECT_EQ(framing.ReadEvents(sink, pipes.now, pipes.now), S_OK);
  const auto start = pipes.now;
  EXPECT_EQ(framing.ReadEvents(sink, pipes.now + std::chrono::milliseconds(50), pipes.now), S_FALSE);
  EXPECT_EQ(pipes.now, start);  // full: no wait for more
  EXPECT_EQ(pipes.interrupts.size(), 3u);
  sink.events.erase(sink.events.begin());  // the host takes one
  EXPECT_EQ(framing.ReadEvents(sink, pipes.now, pipes.now), S_OK);
  sink.capacity = UINT32_MAX;
  while (framing.ReadEvents(sink, pipes.now, pipes.now) == S_OK) {
  }
  ASSERT_EQ(sink.events.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(sink.events[i].params[0], i + 1);
}

TEST(UsbFraming, AMalformedEventBreaksTheConnection) {
  const std::vector<uint8_t> bad[] = {
      Container(kEvent, 0xC001, 1, {}, 16),                    // shorter than its length
      Container(kEvent, 0xC001, 1, std::vector<uint8_t>(16)),  // four parameters
      Container(kEvent, 0xC001, 1, {1, 0}),                    // a parameter's part
      Container(kResponse, 0x2001, 1),                         // not an event
      {1, 2, 3},                                               // less than a header
  };
  for (const auto& event : bad) {
    ScriptedPipes pipes;
    ContainerFraming framing(pipes);
    Sink sink;
    pipes.interrupts.push_back(event);
    EXPECT_EQ(framing.ReadEvents(sink, pipes.now, pipes.now), CAM_TRANSPORT_E_PROTOCOL);
    EXPECT_TRUE(sink.events.empty());
  }
}

}  // namespace

namespace {

// A string descriptor as a device sends it: its head, then UTF-16LE units.
std::vector<uint8_t> Descriptor(const std::vector<uint16_t>& units, int length = -1) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(length < 0 ? 2 + 2 * units.size() : length), 3};
  for (uint16_t u : units) d.push_back(static_cast<uint8_t>(u)), d.push_back(static_cast<uint8_t>(u >> 8));
  return d;
}

TEST(UsbStrings, AsciiAsSentEveryOtherCharacterOneQuestionMark) {
  struct Case {
    const char* name;
    std::vector<uint8_t> descriptor;
    std::string expected;
  } cases[] = {
      {"ascii", Descriptor({'C', 'a', 'm', ' ', '7'}), "Cam 7"},
      {"latin", Descriptor({'c', 0xE9, 'e'}), "c?e"},
      {"outside the BMP: a surrogate pair", Descriptor({'a', 0xD83D, 0xDCF7, 'b'}), "a?b"},
      {"two in a row", Descriptor({0xD83D, 0xDCF7, 0xD83D, 0xDCF7}), "??"},
      {"a lone high surrogate", Descriptor({0xD83D, 'x'}), "?x"},
      {"a lone low surrogate", Descriptor({0xDCF7, 'x'}), "?x"},
      {"a high surrogate last", Descriptor({'x', 0xD83D}), "x?"},
      {"a pair cut by bLength", Descriptor({'x', 0xD83D, 0xDCF7}, 6), "x?"},
      {"an odd length: the half unit dropped", Descriptor({'a', 'b'}, 5), "a"},
      {"bLength past the bytes", Descriptor({'a', 'b'}, 40), "ab"},
      {"not a string descriptor", {6, 2, 'a', 0, 'b', 0}, ""},
      {"only a head", {2, 3}, ""},
      {"less than a head", {2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char into[CAMUSB_MAX_STRING];
    std::memset(into, 'Z', sizeof into);
    camusb::StringOfDescriptor(c.descriptor.data(), c.descriptor.size(), into, sizeof into);
    EXPECT_EQ(std::string(into), c.expected);
  }
  // Cut to the room, NUL included, at a character.
  const std::vector<uint8_t> longest = Descriptor(std::vector<uint16_t>(126, 0xD83D));
  char into[8];
  camusb::StringOfDescriptor(longest.data(), longest.size(), into, sizeof into);
  EXPECT_EQ(std::string(into), "???????");
}

}  // namespace
