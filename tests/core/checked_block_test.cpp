/*
 * Checks the helpers behind the checksummed blocks: the byte sum, the check of a received short
 * block, and the copy of a block into a command. A block starts with its length L, and the byte at
 * index L + 1 must equal the sum modulo 256 of the bytes before it. Verify runs the check inside
 * RunOperation, so a read past the data comes back as an HRESULT.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/checked_block.h"
#include "core/single_exit.h"
#include "tests/support/sum_cases.h"

using namespace camsdk;

namespace {

HRESULT Verify(const std::vector<uint8_t>& bytes, bool* good) {
  return RunOperation([&] {
    *good = VerifyShortBlock(ByteReader(bytes.data(), bytes.size()));
    return S_OK;
  });
}

TEST(SumBytes, AddsModulo256WithoutSeed) {
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  EXPECT_EQ(SumBytes(abc, 3), 0x26);
  EXPECT_EQ(SumBytes(abc, 0), 0);
  const uint8_t wraps[] = {0xFF, 0x01};
  EXPECT_EQ(SumBytes(wraps, 2), 0x00);
}

TEST(SumBytes, SumsAsByteAtATimeAtEveryLengthAndAlignment) {
  camsdk_test::ExpectSumsAsBytes(static_cast<uint8_t (*)(const uint8_t*, size_t)>(SumBytes));
}

TEST(ShortBlock, VerifiesTheChecksumAfterThePayload) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool good;
  } cases[] = {
      {{0x03, 0x01, 0x00, 0x2A, 0x2E}, true},
      {{0x03, 0x01, 0x00, 0x2A, 0x2F}, false},  // off by one
      {{0x03, 0x01, 0x00, 0x2A, 0x2D}, false},
      {{0x03, 0x01, 0x00, 0x2A, 0xAE}, false},
      {{0x02, 0xFF, 0xFF, 0x00}, true},  // sums to a multiple of 256: checksum 0
      {{0x00, 0x00}, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a check that never stored its result would
    // fail.
    bool good = !c.good;
    EXPECT_EQ(Verify(c.bytes, &good), S_OK);
    EXPECT_EQ(good, c.good) << testing::PrintToString(c.bytes);
  }
}

TEST(ShortBlock, ChecksumBytePastTheDataIsMalformed) {
  bool good = false;
  EXPECT_EQ(Verify({0x03, 0x01, 0x00, 0x2A}, &good), E_CAM_MALFORMED);
  EXPECT_EQ(Verify({}, &good), E_CAM_MALFORMED);
}

// The sum covers the bytes before the last: 02 + 02 + 01 = 05 replaces the block's closing 00.
TEST(WriteDataPhase, CopiesAndStoresTheSumInTheLastByte) {
  uint8_t command[42] = {};
  const uint8_t block[] = {0x02, 0x02, 0x01, 0x00};
  ByteWriter w(command);
  WriteDataPhase(w, 38, ByteReader(block, 4));
  EXPECT_EQ(std::vector<uint8_t>(command + 38, command + 42),
            (std::vector<uint8_t>{0x02, 0x02, 0x01, 0x05}));
  WriteDataPhase(w, 38, ByteReader(block, 0));  // nothing to copy or seal
  EXPECT_EQ(command[37], 0x00);
  EXPECT_EQ(command[41], 0x05);
}

}  // namespace
