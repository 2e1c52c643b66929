// The operations' reader and writer (the wire layer's cursor under the single exit's
// policy, whose cases are tests/wire/cursor_test.cpp's) and the single exit itself.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/checked_block.h"
#include "core/single_exit.h"

using namespace camsdk;

namespace {

template <class Body>
HRESULT Outcome(Body body) {
  return RunOperation([&] {
    body();
    return S_OK;
  });
}

// A read past the camera's answer is malformed; a write past a buffer is the SDK's own
// fault; both end the operation with nothing past the end touched.
TEST(ByteReader, ReadsPastTheEndEndTheOperationAsMalformed) {
  const uint8_t bytes[8] = {};
  ByteReader r(bytes, sizeof bytes);
  uint8_t out[16];
  const uint64_t huge = ~0ull;
  EXPECT_EQ(Outcome([&] { r.U8(8); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.U64(1); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.Copy(huge, 2, out); }), E_CAM_MALFORMED);  // offset + size wraps
  EXPECT_EQ(Outcome([&] { r.Sub(2, huge - 1); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { SumBytes(r.Bytes(1, 8)); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.At(4).U64(); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { r.Copy(8, 0, out); }), S_OK);  // an empty range at the end exists
  EXPECT_EQ(Outcome([&] { ByteReader(nullptr, 100).U8(0); }), E_CAM_MALFORMED);
  EXPECT_TRUE(r.ok());  // the policy ends the operation; nothing is left to check
}

TEST(ByteWriter, WritesPastTheEndEndTheOperationAsAFault) {
  uint8_t bytes[4] = {};
  ByteWriter w(bytes);
  EXPECT_EQ(Outcome([&] { w.U32(0, 0x04030201); }), S_OK);
  EXPECT_EQ(bytes[3], 0x04);
  EXPECT_EQ(Outcome([&] { w.U16(3, 0xFFFF); }), E_FAIL);
  EXPECT_EQ(bytes[3], 0x04);
  EXPECT_EQ(Outcome([&] { w.Bytes(~0ull, bytes, 2); }), E_FAIL);
  // Copying from outside an answer is the answer's fault, and found first.
  const uint8_t two[2] = {};
  EXPECT_EQ(Outcome([&] { w.Copy(3, ByteReader(two), 1, 2); }), E_CAM_MALFORMED);
  EXPECT_EQ(Outcome([&] { w.Copy(3, ByteReader(two), 0, 2); }), E_FAIL);
}

TEST(RunOperation, CatchesOnlyTheMarker) {
  EXPECT_EQ(RunOperation([] { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(RunOperation([]() -> HRESULT { Fail(E_CAM_CHECKSUM); }), E_CAM_CHECKSUM);
  EXPECT_EQ(RunOperation([] {
              Require(S_FALSE);
              return S_OK;
            }),
            S_FALSE);
}

}  // namespace
