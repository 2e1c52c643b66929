// The exchange on the long pair, as the reads use it.
#include <gtest/gtest.h>

#include "core/exchange.h"
#include "tests/support/scripted_device.h"
#include "tests/support/test_session.h"

using namespace camsdk;
using namespace camsdk_test;

namespace {

// On the long pair the choice of pair is recorded before the buffers are checked, so longPairInUse
// becomes 1 even though the exchange fails. The other fields keep their earlier values and the
// device is not called.
TEST(Exchange, ReadWithAMissingLongBufferWritesOnlyLongPairInUse) {
  ScriptedDevice device;
  for (int missing = 0; missing < 2; ++missing) {
    TestSession session(device.device());
    // Neither value is one that a started read would leave (38 and 1), so an early update would
    // show.
    session->lastCommandLength = 77;
    session->exchangeStarted = 0;
    (missing == 0 ? session->longCommand : session->longResponse) = nullptr;
    EXPECT_EQ(ExchangeVendorCommand(session.s, kConfigAPI), E_FAIL);
    EXPECT_EQ(session->longPairInUse, 1u);
    EXPECT_EQ(session->exchangeStarted, 0u);
    EXPECT_EQ(session->lastCommandLength, 77u);
    EXPECT_TRUE(device.calls.empty());
  }
}

TEST(Exchange, ReadOnTheLongPairSendsAParameterAndNextPhase3) {
  ScriptedDevice device;
  device.AnswerWith({0xAA, 0xBB});
  TestSession session(device.device(), {.longResponse = 100});
  // Starts at 0 so that the check for 1 below proves the read set it.
  session->longPairInUse = 0;
  EXPECT_EQ(ExchangeVendorCommand(session.s, kGetMovieFileInfo, 0xCAFEF00Du), S_OK);

  ASSERT_EQ(device.calls.size(), 1u);
  const EscapeCall& call = device.calls[0];
  EXPECT_EQ(call.code, 0x100u);
  EXPECT_EQ(call.inSize, 38u);
  EXPECT_EQ(call.out, session->longResponse);
  EXPECT_EQ(call.outSize, 100u);
  EXPECT_EQ(call.actualOnEntry, 0u);
  // The parameter sits low byte first at byte 10, behind a 2-byte code and two 4-byte ids. Five
  // 4-byte parameter slots end at byte 30, then come NumParams and NextPhase, 38 bytes in all.
  const std::vector<uint8_t> header = {
      0x36, 0x90, 0, 0, 0, 0, 0, 0, 0, 0,            // OpCode, SessionId, TransactionId
      0x0D, 0xF0, 0xFE, 0xCA, 0, 0, 0, 0, 0, 0, 0, 0,  // Params
      0, 0, 0, 0, 0, 0, 0, 0,                          //
      1, 0, 0, 0,                                      // NumParams
      3, 0, 0, 0};                                     // NextPhase: read data
  EXPECT_EQ(call.command, header);
  EXPECT_EQ(session->longPairInUse, 1u);
  EXPECT_EQ(session->lastCommandLength, 38u);
  // 30 bytes of response header plus the two bytes AA BB.
  EXPECT_EQ(session->lastResponseLength, 32u);
  EXPECT_TRUE(session.GuardsIntact());
}

TEST(Exchange, ReadWithoutParameterSendsNumParams0) {
  ScriptedDevice device;
  TestSession session(device.device());
  EXPECT_EQ(ExchangeVendorCommand(session.s, kGetCamDataGroupMovie), S_OK);
  EXPECT_EQ(device.calls[0].command[0], 0x33);
  // Byte 30 is the low byte of NumParams and byte 34 that of NextPhase.
  EXPECT_EQ(device.calls[0].command[30], 0);
  EXPECT_EQ(device.calls[0].command[34], 3);
  EXPECT_EQ(session->longPairInUse, 1u);
}

// Read data start behind the 30-byte response header. The buffer bound gives 60 - 30 = 30 bytes,
// zero-filled ones included. With the count as well, the smaller limit holds: 30 + 20 bytes were
// reported, which leaves 20.
TEST(Exchange, ReadDataAreBoundedByBufferAndCount) {
  ScriptedDevice device;
  device.AnswerWith(std::vector<uint8_t>(20, 7));
  TestSession session(device.device(), {.longResponse = 60});
  ASSERT_EQ(ExchangeVendorCommand(session.s, kConfigAPI), S_OK);
  EXPECT_EQ(ReadData(session.s, Pair::kLong, ReadBound::kBuffer).size(), 30u);
  EXPECT_EQ(ReadData(session.s, Pair::kLong, ReadBound::kBufferAndCount).size(), 20u);
  device.reportedCount = 1000;  // a count beyond the buffer does not widen it
  ASSERT_EQ(ExchangeVendorCommand(session.s, kConfigAPI), S_OK);
  EXPECT_EQ(ReadData(session.s, Pair::kLong, ReadBound::kBufferAndCount).size(), 30u);
  // 12 - 30 would wrap in unsigned arithmetic, so such a count has to be handled before the
  // subtraction.
  device.reportedCount = 12;  // a count short of the header leaves no read data
  ASSERT_EQ(ExchangeVendorCommand(session.s, kConfigAPI), S_OK);
  EXPECT_EQ(ReadData(session.s, Pair::kLong, ReadBound::kBufferAndCount).size(), 0u);
}

// The exchange the standard operations share with the ten: every parameter and the next
// phase where camsdk.h puts them, a write's data copied as they are when not sealed, and
// a write whose pair cannot hold it touching none of the bookkeeping.
TEST(Exchange, CommandWithFiveParametersAndAnUnsealedWrite) {
  ScriptedDevice device;
  TestSession session(device.device());
  wire::EscapeCommand command;
  command.code = 0x1016;
  for (uint32_t i = 0; i < 5; ++i) command.params[i] = 0x11111111u * (i + 1);
  command.numParams = 5;
  command.nextPhase = CAM_NEXT_PHASE_WRITE;
  const uint8_t value[] = {0xAA, 0xBB, 0xCC};
  session->longPairInUse = 1;
  ASSERT_EQ(ExchangeCommand(session.s, Pair::kShort, command, ByteReader(value)), S_OK);
  ASSERT_EQ(device.calls.size(), 1u);
  const std::vector<uint8_t>& sent = device.calls[0].command;
  ASSERT_EQ(sent.size(), 41u);
  const std::vector<uint8_t> expected = {
      0x16, 0x10, 0, 0, 0, 0, 0, 0, 0, 0,
      0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33,
      0x44, 0x44, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55,
      5, 0, 0, 0,            // NumParams
      4, 0, 0, 0,            // NextPhase: write data
      0xAA, 0xBB, 0xCC};     // as handed over: no checksum
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(session->longPairInUse, 0u);
  EXPECT_EQ(session->lastCommandLength, 41u);

  // A write one byte too long for the short command buffer: E_FAIL, nothing sent, and the
  // bookkeeping as it was (longPairInUse included: only a read records its pair early).
  std::vector<uint8_t> tooLong(session->shortCommandSize - 38 + 1);
  session->longPairInUse = 1;
  const Bookkeeping before = Bookkeeping::Of(session.s);
  EXPECT_EQ(ExchangeCommand(session.s, Pair::kShort, command, ByteReader(tooLong.data(), tooLong.size())),
            E_FAIL);
  EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
  EXPECT_EQ(device.calls.size(), 1u);
}

// The standard operations' fill: only the headers are zeroed, and what is read ends at the
// escape's count, so nothing of an earlier, longer answer shows in a later one; the ten's
// fill zeroes both buffers whole.
TEST(Exchange, HeaderFillReadsNothingOfAnEarlierAnswer) {
  ScriptedDevice device;
  TestSession session(device.device(), {.longResponse = 200});
  wire::EscapeCommand command;
  command.code = 0x101B;
  const auto run = [&](Fill fill) {
    return ExchangeCommand(session.s, Pair::kLong, command, {}, Seal::kNone, fill);
  };
  device.AnswerWith(std::vector<uint8_t>(150, 7));
  ASSERT_EQ(run(Fill::kHeaders), S_OK);
  EXPECT_EQ(ReadData(session.s, Pair::kLong, ReadBound::kBufferAndCount).size(), 150u);

  device.AnswerWith(std::vector<uint8_t>(10, 9));
  ASSERT_EQ(run(Fill::kHeaders), S_OK);
  const ByteReader later = ReadData(session.s, Pair::kLong, ReadBound::kBufferAndCount);
  const std::span<const uint8_t> bytes = later.Bytes(0, later.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(10, 9));

  // An escape that writes nothing: the header read is zero, not the earlier OK.
  device.response.clear();
  EXPECT_EQ(run(Fill::kHeaders), CAM_DEVICE_RESULT(0));
  EXPECT_EQ(ReadData(session.s, Pair::kLong, ReadBound::kBufferAndCount).size(), 0u);
  EXPECT_EQ(session->longResponse[30], 9);  // past the count: left, and never read

  EXPECT_EQ(run(Fill::kWhole), CAM_DEVICE_RESULT(0));
  EXPECT_EQ(std::vector<uint8_t>(session->longResponse, session->longResponse + 200),
            std::vector<uint8_t>(200, 0));
  EXPECT_TRUE(session.GuardsIntact());
}

}  // namespace
