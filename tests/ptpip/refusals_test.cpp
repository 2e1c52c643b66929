// What the PTP/IP framing refuses of the host's own requests, which no camera's bytes can
// bring about: a friendly name with no NUL in its 256 units, and a data-out phase too
// long for End Data's 32-bit length. Each is refused with E_INVALIDARG before a byte goes
// out, so the camera never sees half a packet and the connection stays in step. And a
// send that fails, at each of the framing's sends: its result comes back as the wire
// gave it, and an operation's breaks the session. (The refusals of what a camera sends
// are reached by the PTP/IP reader's fuzz corpus.)
#include <gtest/gtest.h>

#include <functional>

#include "ptpip/ptpip_framing.h"
#include "scripted_wire.h"
#include "transport/session.h"

namespace camsdk_ptpip_test {
namespace {

constexpr uint32_t kTimeoutMs = 1000;

// A scripted camera whose connection fails the host's n-th send (1 the first).
class FailingSend final : public camptpip::Channels {
 public:
  explicit FailingSend(int failAt) : failAt_(failAt) {}
  ScriptedWire camera;

  Deadline Now() override { return camera.Now(); }
  HRESULT Open(Channel c, Deadline deadline) override { return camera.Open(c, deadline); }
  HRESULT Send(Channel c, const uint8_t* data, size_t n, Deadline deadline) override {
    return ++sends_ == failAt_ ? CAMPTPIP_E_CLOSED : camera.Send(c, data, n, deadline);
  }
  HRESULT Receive(Channel c, uint8_t* data, size_t n, Deadline deadline) override {
    return camera.Receive(c, data, n, deadline);
  }
  HRESULT Wait(bool command, bool event, Deadline deadline, Channel& ready) override {
    return camera.Wait(command, event, deadline, ready);
  }
  void Shut() override {}

 private:
  int failAt_;
  int sends_ = 0;
};

TEST(FramingRefusals, ASendThatFailsIsReturnedAndAnOperationsBreaksTheSession) {
  const Bytes commandAck =
      Packet(2, Then(Then(Bytes{1, 0, 0, 0}, Bytes(16, 0xAB)), Bytes{'c', 0, 0, 0, 0, 0, 1, 0}));
  struct Row {
    const char* name;
    int failAt;
    size_t dataOut;  // the write's data bytes; 0: the handshake, not an operation
  } rows[] = {
      {"the Init Command Request", 1, 0},
      {"the Init Event Request", 2, 0},
      {"a write's Operation Request", 2, 4},
      {"its Start Data", 3, 4},
      {"its End Data", 4, 4},
      {"the data after a long write's End Data head", 5, 2000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FailingSend wire(row.failAt);
    camptpip::PtpIpFraming framing(wire);
    const Deadline deadline = wire.Now() + milliseconds(kTimeoutMs);
    if (row.dataOut == 0) {
      wire.camera.script[0].arrivals = {{0, microseconds(0), commandAck}};
      EXPECT_EQ(framing.Handshake(camptpip::Identity{}, deadline), CAMPTPIP_E_CLOSED);
      continue;
    }
    wire.camera.script[0].arrivals = {{1, microseconds(0), Response(0x2001, 0)},
                                      {2, microseconds(0), Response(0x2001, 1)}};
    camtransport::Session session(framing);
    ASSERT_EQ(session.Open(deadline), S_OK);
    std::vector<uint8_t> in(CAM_COMMAND_HEADER_SIZE + row.dataOut, 0x5A);
    std::fill(in.begin(), in.begin() + CAM_COMMAND_HEADER_SIZE, 0);
    in[0] = 0x20, in[1] = 0x90;
    in[CAM_COMMAND_NEXT_PHASE_AT] = CAM_NEXT_PHASE_WRITE;
    uint8_t out[64];
    uint32_t actual = 1;
    EXPECT_EQ(session.Escape(CAM_ESCAPE_PTP_VENDOR_COMMAND, in.data(), static_cast<uint32_t>(in.size()),
                             out, sizeof out, &actual, kTimeoutMs),
              CAMPTPIP_E_CLOSED);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(session.status(), CAMPTPIP_E_CLOSED);
  }
}

TEST(FramingRefusals, WhatCannotBeSentIsRefusedBeforeAByteGoesOut) {
  static const uint8_t kByte = 0;
  struct Row {
    const char* name;
    std::function<HRESULT(camptpip::PtpIpFraming&, Deadline)> call;
  } rows[] = {
      {"a host name of 256 units without its NUL",
       [](camptpip::PtpIpFraming& framing, Deadline deadline) {
         camptpip::Identity host;
         for (char16_t& unit : host.name) unit = u'n';
         return framing.Handshake(host, deadline);
       }},
      {"a data-out phase one byte past End Data's 32-bit length",
       [](camptpip::PtpIpFraming& framing, Deadline deadline) {
         camtransport::Request request;
         request.code = 0x9020;
         request.transactionId = 1;
         request.hasDataOut = true;
         request.dataOut = &kByte;  // never read: the size is refused first
         request.dataOutSize = size_t{UINT32_MAX} - 8 - 4 + 1;
         return framing.Send(request, deadline);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedWire wire;
    camptpip::PtpIpFraming framing(wire);
    EXPECT_EQ(row.call(framing, wire.now + milliseconds(kTimeoutMs)), E_INVALIDARG);
    EXPECT_TRUE(wire.sent[0].empty());
    EXPECT_TRUE(wire.sent[1].empty());
  }
}

}  // namespace
}  // namespace camsdk_ptpip_test
