// The cursor under both policies: Sticky, which remembers a failed access, and one that
// ends the step (as the core's does), here by throwing.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "wire/cursor.h"

namespace {

struct Ends {
  [[noreturn]] static void Outside() { throw std::out_of_range("outside"); }
  static constexpr bool failed() { return false; }
};
using Reader = wire::Reader<Ends>;
using Writer = wire::Writer<Ends>;

template <class Body>
bool EndsTheStep(Body body) {
  try {
    body();
    return false;
  } catch (const std::out_of_range&) {
    return true;
  }
}

TEST(Cursor, ReadsLittleEndianAtStatedOffsets) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  Reader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U8(7), 0x08);
  EXPECT_EQ(r.U16(0), 0x0201);
  EXPECT_EQ(r.U32(4), 0x08070605u);
  EXPECT_EQ(r.I32(4), 0x08070605);
  EXPECT_EQ(r.U64(0), 0x0807060504030201ull);
  EXPECT_EQ(r.Sub(2, 4).U16(2), 0x0605);
  EXPECT_EQ(r.At(6).U16(), 0x0807);
  const wire::View<Ends> view(bytes);  // the same offset reads, without a cursor
  EXPECT_EQ(view.U32(4), 0x08070605u);
  EXPECT_EQ(view.Sub(2, 4).U16(2), 0x0605);
  wire::Reader<Ends> c = view.At(2);
  EXPECT_EQ(c.U8(7), 0x08);  // offset reads leave the cursor
  EXPECT_EQ(c.offset(), 2u);
  EXPECT_EQ(c.U16(), 0x0403);
  EXPECT_EQ(c.offset(), 4u);
}

TEST(Cursor, RefusesEveryAccessPastTheEnd) {
  const uint8_t bytes[8] = {};
  Reader r(bytes, sizeof bytes);
  uint8_t out[16];
  const uint64_t huge = ~0ull;
  EXPECT_TRUE(EndsTheStep([&] { r.U8(8); }));
  EXPECT_TRUE(EndsTheStep([&] { r.U16(7); }));
  EXPECT_TRUE(EndsTheStep([&] { r.U64(1); }));
  EXPECT_TRUE(EndsTheStep([&] { r.Copy(4, 5, out); }));
  EXPECT_TRUE(EndsTheStep([&] { r.Copy(huge, 2, out); }));  // offset + size wraps
  EXPECT_TRUE(EndsTheStep([&] { r.Sub(2, huge - 1); }));
  EXPECT_TRUE(EndsTheStep([&] { r.Bytes(1, 8); }));
  EXPECT_TRUE(EndsTheStep([&] { r.At(9); }));
  EXPECT_FALSE(EndsTheStep([&] { r.Copy(8, 0, out); }));  // an empty range at the end exists
  EXPECT_FALSE(EndsTheStep([&] { r.At(8); }));
  EXPECT_TRUE(EndsTheStep([&] { Reader(nullptr, 100).U8(0); }));
}

TEST(Cursor, CopyAvailableStopsAtTheEnd) {
  const uint8_t bytes[] = {1, 2, 3};
  uint8_t out[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(Reader(bytes, 3).CopyAvailable(1, 5, out), 2u);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(Reader(bytes, 3).CopyAvailable(7, 5, out), 0u);
}

TEST(Cursor, FindTellsWhetherTheSearchRanOffTheEnd) {
  const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
  Reader r(bytes, sizeof bytes);
  auto hit = r.Find(0, 128, 0);
  EXPECT_EQ(hit.at, 2);
  auto runsOff = r.Find(3, 128, 0);
  EXPECT_EQ(runsOff.at, -1);
  EXPECT_TRUE(runsOff.reachedEnd);
  auto withinLimit = r.Find(3, 2, 0);
  EXPECT_EQ(withinLimit.at, -1);
  EXPECT_FALSE(withinLimit.reachedEnd);
  EXPECT_TRUE(r.Find(99, 4, 0).reachedEnd);
}

TEST(Cursor, WriterRefusesWritesPastTheEnd) {
  uint8_t bytes[4] = {};
  Writer w(bytes);
  EXPECT_FALSE(EndsTheStep([&] { w.U32(0, 0x04030201); }));
  EXPECT_EQ(bytes[3], 0x04);
  EXPECT_TRUE(EndsTheStep([&] { w.U16(3, 0xFFFF); }));
  EXPECT_EQ(bytes[3], 0x04);
  EXPECT_TRUE(EndsTheStep([&] { w.Bytes(~0ull, bytes, 2); }));
  const uint8_t source[2] = {7, 8};
  EXPECT_TRUE(EndsTheStep([&] { w.Copy(3, Reader(source), 0, 2); }));
  EXPECT_TRUE(EndsTheStep([&] { w.Copy(0, Reader(source), 1, 2); }));
  EXPECT_EQ(bytes[0], 0x01);
}

// Reading a record field after field: the cursor moves by each field's size, and under
// Sticky a read past the end gives 0, fails every read after it, and is seen once.
TEST(Cursor, ReadsFromTheFrontAndRemembersAFailure) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  wire::Reader<> r(bytes);
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x0302);
  EXPECT_EQ(r.U32(), 0x07060504u);
  EXPECT_EQ(r.offset(), 7u);
  EXPECT_EQ(r.left(), 2u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.U32(), 0u);  // two bytes left
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.offset(), 7u);  // a failed read does not move
  EXPECT_EQ(r.U8(), 0u);      // though this byte exists: the failure sticks
  uint8_t out[1] = {0xEE};
  r.Copy(out);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(r.Take(1).size(), 0u);
  EXPECT_FALSE(r.ok());
}

TEST(Cursor, StickyOffsetReadsAndTakes) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  {
    const wire::Reader<> r(bytes);
    EXPECT_EQ(r.U16(2), 0x0403);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.U32(1), 0u);
    EXPECT_FALSE(r.ok());  // a const reader remembers too
  }
  {
    wire::Reader<> r(bytes);
    wire::Reader<> head = r.Take(3);
    EXPECT_EQ(head.size(), 3u);
    EXPECT_EQ(head.U8(2), 3);
    EXPECT_EQ(r.U8(), 4);
    EXPECT_EQ(r.Skip(0), 4u);  // nothing at the end is still there
    EXPECT_TRUE(r.ok());
    r.Refuse();
    EXPECT_FALSE(r.ok());
  }
  {
    wire::Reader<> r(bytes);
    EXPECT_EQ(r.Skip(5), UINT64_MAX);
    EXPECT_FALSE(r.ok());
  }
}

TEST(Cursor, WritesFromTheFrontAndRemembersAnOverflow) {
  uint8_t bytes[7] = {};
  wire::Writer<> w(bytes);
  w.U16(0x0201).U32(0x06050403);
  EXPECT_EQ(w.offset(), 6u);
  EXPECT_TRUE(w.ok());
  w.U16(0xFFFF);  // one byte left: nothing written
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(bytes[6], 0);
  w.U8(0xFF);  // the failure sticks
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(w.offset(), 6u);
  const uint8_t expected[7] = {1, 2, 3, 4, 5, 6, 0};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
  EXPECT_EQ(w.Reader().U32(2), 0x06050403u);
}

}  // namespace
