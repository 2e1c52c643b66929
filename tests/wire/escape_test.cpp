// The escape's command and answer, and the PTP shapes, against bytes written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wire/escape.h"
#include "wire/ptp.h"

namespace {

TEST(Escape, CommandHeaderLiesWhereCamsdkSays) {
  uint8_t bytes[40] = {};
  wire::Writer<> w(bytes);
  wire::EscapeCommand c;
  c.code = 0x9036;
  c.params[0] = 0xCAFEF00D;
  c.params[1] = 0x11223344;
  c.numParams = 2;
  c.nextPhase = CAM_NEXT_PHASE_WRITE;
  wire::EncodeCommand(w, c);
  ASSERT_TRUE(w.ok());
  const std::vector<uint8_t> expected = {
      0x36, 0x90,              // OpCode
      0, 0, 0, 0, 0, 0, 0, 0,  // SessionId, TransactionId
      0x0D, 0xF0, 0xFE, 0xCA, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      2, 0, 0, 0,  // NumParams
      4, 0, 0, 0,  // NextPhase
      0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof bytes), expected);

  wire::EscapeCommand back;
  ASSERT_TRUE(wire::DecodeCommand(wire::Reader<>(bytes), back));
  EXPECT_EQ(back.code, 0x9036);
  EXPECT_EQ(back.params[1], 0x11223344u);
  EXPECT_EQ(back.numParams, 2u);
  EXPECT_EQ(back.nextPhase, 4u);
  EXPECT_EQ(wire::CommandData(wire::Reader<>(bytes)).size(), 2u);
  EXPECT_FALSE(wire::DecodeCommand(wire::Reader<>(bytes, 37), back));
  EXPECT_EQ(wire::CommandData(wire::Reader<>(bytes, 37)).size(), 0u);
}

TEST(Escape, AnswerHeaderAndReadData) {
  uint8_t bytes[34] = {};
  bytes[30] = 0xAA;
  wire::Writer<> w(bytes);
  wire::EscapeAnswer a;
  a.code = 0x2019;
  a.sessionId = 1;
  a.transactionId = 0x01020304;
  a.params[4] = 0xFFEEDDCC;
  wire::EncodeAnswer(w, a);
  ASSERT_TRUE(w.ok());
  const std::vector<uint8_t> expected = {
      0x19, 0x20, 1, 0, 0, 0, 4, 3, 2, 1,  // code, session, transaction
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCC, 0xDD, 0xEE, 0xFF,
      0xAA, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof bytes), expected);

  const wire::Reader<> r(bytes);
  EXPECT_EQ(wire::AnswerCode(r), 0x2019);
  EXPECT_EQ(wire::AnswerParam(r, 4), 0xFFEEDDCCu);
  // The read data end where the answer's counted bytes do, never past the buffer.
  struct {
    uint64_t end, size;
  } cases[] = {{0, 0}, {30, 0}, {31, 1}, {34, 4}, {99, 4}};
  for (const auto& k : cases) {
    const auto data = wire::AnswerData(r, k.end);
    EXPECT_EQ(data.size(), k.size) << k.end;
    if (k.size) {
      EXPECT_EQ(data.U8(0), 0xAA);
    }
  }
  EXPECT_TRUE(r.ok());
}

TEST(Escape, ClassifiesTheEscapeBeforeTheResponseCode) {
  struct {
    HRESULT escape;
    uint16_t code;
    HRESULT result;
  } cases[] = {
      {S_OK, 0x2001, S_OK},
      {S_FALSE, 0x2001, S_FALSE},
      {S_OK, 0x2019, CAM_DEVICE_RESULT(0x2019)},
      {S_FALSE, 0x2002, CAM_DEVICE_RESULT(0x2002)},
      {E_FAIL, 0x2019, E_FAIL},
      {E_FAIL, 0x2001, E_FAIL},
  };
  for (const auto& k : cases) EXPECT_EQ(wire::Classify(k.escape, k.code), k.result);
}

TEST(Ptp, TransactionIdsSkipZeroAndTheReservedOne) {
  EXPECT_EQ(wire::NextTransaction(0), 1u);
  EXPECT_EQ(wire::NextTransaction(41), 42u);
  EXPECT_EQ(wire::NextTransaction(0xFFFFFFFDu), 0xFFFFFFFEu);
  EXPECT_EQ(wire::NextTransaction(0xFFFFFFFEu), 1u);
  EXPECT_EQ(wire::kMaxDataIn, 0xFFFFFFE1u);
}

TEST(Ptp, StringsAndArrays) {
  // "Hi" with its NUL, then an empty string, then an array of two u16.
  const uint8_t bytes[] = {3, 'H', 0, 'i', 0, 0, 0, 0, 2, 0, 0, 0, 0x34, 0x12, 0x78, 0x56};
  wire::Reader<> r(bytes);
  const wire::PtpText hi = wire::ReadPtpString(r);
  EXPECT_EQ(hi.at, 1u);
  EXPECT_EQ(hi.units, 2u);
  EXPECT_EQ(wire::ReadPtpString(r).units, 0u);
  const wire::PtpArray array = wire::ReadPtpArray(r, 2);
  EXPECT_EQ(array.count, 2u);
  EXPECT_EQ(r.U16(array.at + 2), 0x5678);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.left(), 0u);

  struct {
    std::vector<uint8_t> bytes;
  } refused[] = {
      {{2, 'a', 0, 'b', 0}},              // the last unit is not a NUL
      {{3, 'a', 0, 0, 0}},                // the units reach past the bytes
      {{}},                               // no count byte
  };
  for (const auto& k : refused) {
    wire::Reader<> s(k.bytes.data(), k.bytes.size());
    wire::ReadPtpString(s);
    EXPECT_FALSE(s.ok());
  }
  // A count whose size wraps 32 bits is refused, not read as a small array.
  const uint8_t wraps[] = {0x00, 0x00, 0x00, 0x40, 1, 2, 3, 4};
  wire::Reader<> w(wraps);
  wire::ReadPtpArray(w, 4);
  EXPECT_FALSE(w.ok());
}

}  // namespace
