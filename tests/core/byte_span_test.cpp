/*
 * Checks the bounds rules of the byte reader and writer, and how a broken rule becomes an HRESULT.
 * An access outside the range does not return an error itself: it ends the running operation, and
 * RunOperation hands back the code. Reads past the end give E_CAM_MALFORMED, writes past the end
 * give E_FAIL. CopyAvailable and Find are the lenient calls, which stop at the end and report it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "byte_span.h"

using namespace camsdk;

namespace {

// Runs an access whose value does not matter and returns S_OK if it completes, or the code it
// failed with.
template <class Body>
HRESULT Outcome(Body body) {
  return RunOperation([&] {
    body();
    return S_OK;
  });
}

TEST(ByteReader, ReadsLittleEndianWithinBounds) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U8(7), 0x08);
  EXPECT_EQ(r.U16(0), 0x0201);
  EXPECT_EQ(r.U32(4), 0x08070605u);
  EXPECT_EQ(r.U64(0), 0x0807060504030201ull);
  // The sub-range holds 03 04 05 06 and has offsets of its own, so its offset 2 is byte 4 of the
  // whole.
  EXPECT_EQ(r.Sub(2, 4).U16(2), 0x0605);
}

TEST(ByteReader, RefusesEveryAccessPastTheEnd) {
  const uint8_t bytes[8] = {};
  ByteReader r(bytes, sizeof bytes);
  uint8_t out[16];
  const uint64_t huge = ~0ull;
  EXPECT_EQ(Outcome([&] { r.U8(8); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.U16(7); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.U64(1); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.Copy(4, 5, out); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.Copy(huge, 2, out); }), E_CAM_MALFORMED);  // offset + size wraps
  // 2 + (huge - 1) wraps to 0, so a check that simply adds offset and size would accept it.
  EXPECT_EQ(Outcome([&] { r.Sub(2, huge - 1); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.Sum(1, 8); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.Copy(8, 0, out); }), S_OK);  // an empty range at the end exists
  // A null pointer counts as an empty range, whatever size comes with it.
  EXPECT_EQ(Outcome([&] { ByteReader(nullptr, 100).U8(0); }), E_CAM_MALFORMED);
}

TEST(ByteReader, CopyAvailableStopsAtTheEnd) {
  const uint8_t bytes[] = {1, 2, 3};
  uint8_t out[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(ByteReader(bytes, 3).CopyAvailable(1, 5, out), 2u);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(ByteReader(bytes, 3).CopyAvailable(7, 5, out), 0u);
}

TEST(ByteReader, FindTellsWhetherTheSearchRanOffTheEnd) {
  const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
  ByteReader r(bytes, sizeof bytes);
  auto hit = r.Find(0, 128, 0);
  EXPECT_EQ(hit.at, 2);
  auto runsOff = r.Find(3, 128, 0);
  EXPECT_EQ(runsOff.at, -1);
  EXPECT_TRUE(runsOff.reachedEnd);
  // The limit covers exactly the last two bytes. The search ends because of the limit, so
  // reachedEnd stays false although no data follow.
  auto withinLimit = r.Find(3, 2, 0);
  EXPECT_EQ(withinLimit.at, -1);
  EXPECT_FALSE(withinLimit.reachedEnd);
  EXPECT_TRUE(r.Find(99, 4, 0).reachedEnd);
}

TEST(ByteWriter, RefusesWritesPastTheEnd) {
  uint8_t bytes[4] = {};
  ByteWriter w(bytes);
  EXPECT_EQ(Outcome([&] { w.U32(0, 0x04030201); }), S_OK);
  EXPECT_EQ(bytes[3], 0x04);
  // The first of the two bytes would still fit, but nothing is written unless the whole value
  // does.
  EXPECT_EQ(Outcome([&] { w.U16(3, 0xFFFF); }), E_FAIL);
  EXPECT_EQ(bytes[3], 0x04);
  EXPECT_EQ(Outcome([&] { w.Bytes(~0ull, bytes, 2); }), E_FAIL);
}

TEST(RunOperation, CatchesOnlyTheMarker) {
  EXPECT_EQ(RunOperation([] { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(RunOperation([]() -> HRESULT { Fail(E_CAM_CHECKSUM); }), E_CAM_CHECKSUM);
  // Require lets only S_OK pass here: S_FALSE ends the operation although it is a success code.
  EXPECT_EQ(RunOperation([] {
              Require(S_FALSE);
              return S_OK;
            }),
            S_FALSE);
}

}  // namespace
