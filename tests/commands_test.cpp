// The snap command and the clock adjustment, through the built libraries; and, through
// them, what every exchange does with the session and its buffers.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/scripted_device.h"
#include "testing/sdk.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Two different bytes, so a swapped byte order would show: 0x0102 goes out as 02 01.
const uint16_t kSnapValue = 0x0102;
const CamClockAdj kClock = {0x11223344, 0x5566};

HRESULT Snap(TestSession& s) { return SnapCommand()(s.get(), &kSnapValue); }
HRESULT Clock(TestSession& s) { return SetCamClockAdj()(s.get(), &kClock); }

struct WriteCase {
  const char* name;
  HRESULT (*call)(TestSession&);
  uint16_t opCode;
  // A length byte, the value in little-endian order, and the low byte of the sum of both: for the
  // snap 02 + 02 + 01 = 05; for the clock the sum is 0x16B, sent as 6B.
  Bytes dataPhase;
};

const WriteCase kWrites[] = {
    {"snap", Snap, 0x901B, {0x02, 0x02, 0x01, 0x05}},
    {"clock", Clock, 0x9019, {0x06, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x6B}},
};

TEST(Commands, SendTheirBlockBehindAWriteHeader) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    TestSession session(device.device());
    // Starts at 1, so the 0 expected below can only come from the exchange.
    session->longPairInUse = 1;
    ASSERT_EQ(c.call(session), S_OK);

    ASSERT_EQ(device.calls.size(), 1u);
    Bytes expected = CommandHeader(c.opCode, kNextPhaseWrite);
    expected.insert(expected.end(), c.dataPhase.begin(), c.dataPhase.end());
    EXPECT_EQ(device.calls[0].command, expected);
    EXPECT_EQ(device.calls[0].code, 0x100u);
    EXPECT_EQ(device.calls[0].out, session->shortResponse);
    EXPECT_EQ(device.calls[0].outSize, 287u);
    // The count must be zero before the device is called, so that an escape that never sets it
    // leaves 0.
    EXPECT_EQ(device.calls[0].actualOnEntry, 0u);
    // 38 header bytes and the data phase: 42 for the snap, 46 for the clock.
    EXPECT_EQ(session->lastCommandLength, 38 + c.dataPhase.size());
    EXPECT_EQ(session->lastResponseLength, 2u);
    EXPECT_EQ(session->longPairInUse, 0u);
    EXPECT_EQ(session->exchangeStarted, 1u);
  }
}

TEST(Commands, ZeroFillBothBuffersUpToTheirRecordedSizesOnly) {
  ScriptedDevice device;
  device.response = {0x01, 0x20};
  TestSession session(device.device(), {.shortCommand = 100, .shortResponse = 64});
  // Nonzero filler, so that zeros found after the call were written by it. The snap's command
  // takes 42 bytes and the answer 2, so the loops check the remainder up to 100 and 64; the guards
  // cover what lies past those sizes.
  std::fill(session.shortCommand.begin(), session.shortCommand.begin() + 100, 0xEE);
  std::fill(session.shortResponse.begin(), session.shortResponse.begin() + 64, 0xEE);
  ASSERT_EQ(Snap(session), S_OK);
  for (size_t i = 42; i < 100; ++i) ASSERT_EQ(session.shortCommand[i], 0) << i;
  for (size_t i = 2; i < 64; ++i) ASSERT_EQ(session.shortResponse[i], 0) << i;
  EXPECT_TRUE(session.GuardsIntact());
}

TEST(Commands, CheckEveryPointerBeforeTheDevice) {
  ScriptedDevice device;
  TestSession session(device.device());
  const Bookkeeping before = Bookkeeping::Of(session.s);
  EXPECT_EQ(SnapCommand()(nullptr, &kSnapValue), E_INVALIDARG);
  EXPECT_EQ(SnapCommand()(session.get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(SetCamClockAdj()(nullptr, &kClock), E_INVALIDARG);
  EXPECT_EQ(SetCamClockAdj()(session.get(), nullptr), E_INVALIDARG);
  // Two faults at once show the order of the checks: arguments first, then the device, so
  // E_NOINTERFACE needs good arguments.
  session->device = nullptr;
  EXPECT_EQ(SnapCommand()(session.get(), nullptr), E_INVALIDARG);  // even without a device
  EXPECT_EQ(SetCamClockAdj()(session.get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(Snap(session), E_NOINTERFACE);
  EXPECT_EQ(Clock(session), E_NOINTERFACE);
  EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
  EXPECT_TRUE(device.calls.empty());
  for (size_t i = 0; i < 293; ++i) ASSERT_EQ(session.shortCommand[i], kGuard);
}

TEST(Commands, UnusableShortPairFailsBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    void (*spoil)(CamSession&);
  } cases[] = {
      {"no command buffer", [](CamSession& s) { s.shortCommand = nullptr; }},
      {"no response buffer", [](CamSession& s) { s.shortResponse = nullptr; }},
      {"command buffer of 41 bytes", [](CamSession& s) { s.shortCommandSize = 41; }},
      {"response buffer of 29 bytes", [](CamSession& s) { s.shortResponseSize = 29; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    TestSession session(device.device());
    // The opposite of what a completed exchange leaves (0 and 1, as the first test shows), so a
    // failure that came only after the bookkeeping would be seen.
    session->longPairInUse = 1;
    session->exchangeStarted = 0;
    c.spoil(session.s);
    const Bookkeeping before = Bookkeeping::Of(session.s);
    EXPECT_EQ(Snap(session), E_FAIL);
    EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
    EXPECT_TRUE(device.calls.empty());
    // Looks at the test's own storage, not the session's pointer, which one case sets to null.
    for (size_t i = 0; i < 42; ++i) ASSERT_EQ(session.shortCommand[i], kGuard);
  }
}

TEST(Commands, BuffersOfExactlyTheNeededSizeAreEnough) {
  ScriptedDevice device;
  // 42 is the 38-byte header and the snap's 4 bytes; one byte less in either buffer is refused in
  // the test above.
  TestSession session(device.device(), {.shortCommand = 42, .shortResponse = 30});
  EXPECT_EQ(Snap(session), S_OK);
  EXPECT_EQ(device.calls[0].outSize, 30u);
  EXPECT_TRUE(session.GuardsIntact());
}

// The first two response bytes are a little-endian code: 19 20 is 0x2019. 0x2001 is success; the
// other codes here come back added to 0xA0000000, as in 0xA0002019. A failed escape result is
// returned whatever the code, while S_FALSE survives only alongside 0x2001.
TEST(Commands, ClassifyTheEscapeResultAndTheResponseCode) {
  struct Case {
    const char* name;
    HRESULT escape;
    Bytes response;
    HRESULT expected;
    std::optional<uint32_t> count = {};  // the count the escape reports (default: as written)
  } cases[] = {
      {"accepted", S_OK, {0x01, 0x20}, S_OK},
      {"device busy", S_OK, {0x19, 0x20}, static_cast<HRESULT>(0xA0002019)},
      {"general error", S_OK, {0x02, 0x20}, static_cast<HRESULT>(0xA0002002)},
      {"vendor code 0xA081 looks like a checksum error", S_OK, {0x81, 0xA0}, E_CAM_CHECKSUM},
      // The code is read from the zero-filled buffer, whatever the count says.
      {"nothing written: code 0", S_OK, {}, static_cast<HRESULT>(0xA0000000)},
      {"one byte 01 written: code 0x0001", S_OK, {0x01}, static_cast<HRESULT>(0xA0000001)},
      {"01 20 written, a count of 0 reported", S_OK, {0x01, 0x20}, S_OK, 0},
      {"19 20 written, a count of 1 reported", S_OK, {0x19, 0x20}, static_cast<HRESULT>(0xA0002019), 1},
      {"escape failure wins over the code", E_FAIL, {0x19, 0x20}, E_FAIL},
      {"escape failure of its own", static_cast<HRESULT>(0x8007001F), {0x01, 0x20},
       static_cast<HRESULT>(0x8007001F)},
      {"S_FALSE with OK is returned unchanged", S_FALSE, {0x01, 0x20}, S_FALSE},
      {"S_FALSE with a refusal is the refusal", S_FALSE, {0x19, 0x20},
       static_cast<HRESULT>(0xA0002019)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    device.result = c.escape;
    device.response = c.response;
    device.reportedCount = c.count;
    TestSession session(device.device());
    // Both commands run on one session, so the clock also shows that a failed exchange does not
    // spoil the next.
    EXPECT_EQ(Snap(session), c.expected);
    EXPECT_EQ(Clock(session), c.expected);
  }
}

TEST(Commands, RecordTheCountTheEscapeReportedWhateverItReturned) {
  ScriptedDevice device;
  device.result = E_FAIL;
  // Far more than the 287-byte response buffer: the number is recorded as reported, not cut to the
  // buffer's size.
  device.reportedCount = 12345;
  TestSession session(device.device());
  EXPECT_EQ(Snap(session), E_FAIL);
  EXPECT_EQ(session->lastResponseLength, 12345u);
  EXPECT_EQ(session->exchangeStarted, 1u);
}

TEST(Commands, EachExchangeRewritesTheWholeCommandBuffer) {
  ScriptedDevice device;
  TestSession session(device.device());
  ASSERT_EQ(Clock(session), S_OK);
  ASSERT_EQ(Snap(session), S_OK);  // shorter than the clock's command
  // The clock's command filled 46 bytes and the snap's fills 42, so without the zero fill bytes 42
  // to 45 would still hold 11 66 55 6B.
  for (size_t i = 42; i < 293; ++i) ASSERT_EQ(session.shortCommand[i], 0) << i;
}

}  // namespace
