// What the PTP/IP framing refuses of the host's own requests, which no camera's bytes can
// bring about: a friendly name with no NUL in its 256 units, and a data-out phase too
// long for End Data's 32-bit length. Each is refused with E_INVALIDARG before a byte goes
// out, so the camera never sees half a packet and the connection stays in step. (The
// refusals of what a camera sends are reached by the PTP/IP reader's fuzz corpus.)
#include <gtest/gtest.h>

#include <functional>

#include "ptpip_framing.h"
#include "scripted_wire.h"

namespace camsdk_ptpip_test {
namespace {

TEST(FramingRefusals, WhatCannotBeSentIsRefusedBeforeAByteGoesOut) {
  static const uint8_t kByte = 0;
  struct Row {
    const char* name;
    std::function<HRESULT(camptpip::Framing&, Deadline)> call;
  } rows[] = {
      {"a host name of 256 units without its NUL",
       [](camptpip::Framing& framing, Deadline deadline) {
         camptpip::Identity host;
         for (char16_t& unit : host.name) unit = u'n';
         return framing.Handshake(host, deadline);
       }},
      {"a data-out phase one byte past End Data's 32-bit length",
       [](camptpip::Framing& framing, Deadline deadline) {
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
    camptpip::Framing framing(wire);
    EXPECT_EQ(row.call(framing, wire.now + milliseconds(1000)), E_INVALIDARG);
    EXPECT_TRUE(wire.sent[0].empty());
    EXPECT_TRUE(wire.sent[1].empty());
  }
}

}  // namespace
}  // namespace camsdk_ptpip_test
