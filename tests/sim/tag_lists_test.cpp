// The tagged-entry lists against the simulated camera, through the built libraries: the
// camera encodes and decodes with its own code, so a round trip checks the SDK's codec.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "testing/sdk.h"
#include "sim/camera/sim_camera.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;
using camsim::SimTagEntry;
using camsim::SimTagList;

namespace {

// The list a host receives, in the camera's terms. Frees it as the header tells a host.
SimTagList TakeList(TagEntryList& list) {
  // Bytes per element, indexed by entry type: type 3 takes 2, type 4 takes 4, type 12 takes 8. An
  // entry of type 4 with count 2 therefore has 8 value bytes.
  static constexpr size_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  SimTagList out;
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& e = list.entries[i];
    const auto* value = static_cast<const uint8_t*>(e.value);
    // A type past the table gets size 0, so an unexpected one shows up as a failed comparison and
    // not as a read out of bounds.
    const size_t size = e.type < std::size(kSizes) ? kSizes[e.type] * e.count : 0;
    out.push_back({e.tag, e.type, e.count, value ? std::vector<uint8_t>(value, value + size)
                                                 : std::vector<uint8_t>{}});
  }
  // The values have been copied into out by now. They are freed before the array that holds their
  // pointers; list itself is not reset, so the caller must not use its entries afterwards.
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
  return out;
}

// What a read gives for a list the camera holds: entries of count 0 come out all zero.
SimTagList AsRead(SimTagList list) {
  // Works on a copy, so the camera's own list keeps the tag and type of its empty entries.
  // {0x0204, 9, 0} would become {0, 0, 0} here.
  for (SimTagEntry& e : list)
    if (e.count == 0) e = {};
  return list;
}

TEST(SimTagLists, ReadsGiveWhatTheCameraHolds) {
  camsim::SimCamera camera;
  TestSession session(camera.device());
  TagEntryList movie = {}, config = {};
  ASSERT_EQ(GetCamDataGroupMovie()(session.get(), &movie), S_OK);
  EXPECT_EQ(TakeList(movie), AsRead(camera.state.movieGroup));
  ASSERT_EQ(ConfigAPI()(session.get(), &config), S_OK);
  EXPECT_EQ(TakeList(config), AsRead(camera.state.configList));
  // Each list read takes a single exchange, whatever the number of entries.
  EXPECT_EQ(camera.exchanges, 2u);
}

TEST(SimTagLists, TheCameraHoldsInlineOutOfLineAndEmptyEntries) {
  const camsim::SimCamera camera;
  for (const SimTagList* list : {&camera.state.movieGroup, &camera.state.configList}) {
    // The read test above covers the three kinds of entry only if the default lists contain them.
    // Count 0 is tested first; after that a value of up to 4 bytes is inline and one of 5 or more
    // is out of line.
    size_t inlineValues = 0, outOfLine = 0, empty = 0;
    for (const SimTagEntry& e : *list)
      (e.count == 0 ? empty : e.value.size() <= 4 ? inlineValues : outOfLine)++;
    EXPECT_GE(inlineValues, 1u);
    EXPECT_GE(outOfLine, 1u);
    EXPECT_GE(empty, 1u);
  }
}

TEST(SimTagLists, LongListsAndAnEmptyOne) {
  camsim::SimCamera camera;
  // The session is given a long response size of 8192 bytes for the 300-entry answer, whose values
  // alone take 1200.
  TestSession session(camera.device(), {.longResponse = 8192});
  camera.state.configList.clear();
  // The value is the index, low byte first, so each entry is distinct: 299 is stored as 0x2B,
  // 0x01, 0, 0. No entry has count 0, so the result is compared without AsRead.
  for (uint16_t i = 0; i < 300; ++i)  // more entries than a focus block could carry
    camera.state.configList.push_back({i, 4, 1, {uint8_t(i), uint8_t(i >> 8), 0, 0}});
  TagEntryList list = {};
  ASSERT_EQ(ConfigAPI()(session.get(), &list), S_OK);
  EXPECT_EQ(TakeList(list), camera.state.configList);

  camera.state.configList.clear();  // n = 0: reported as E_OUTOFMEMORY
  // The 7 is a marker: the failed read must leave the caller's list as it was.
  list = {7, nullptr};
  EXPECT_EQ(ConfigAPI()(session.get(), &list), E_OUTOFMEMORY);
  EXPECT_EQ(list.count, 7u);
}

TEST(SimTagLists, AFocusWriteIsStoredAsSent) {
  camsim::SimCamera camera;
  TestSession session(camera.device());
  const uint16_t mode = 3;
  const uint32_t area[4] = {10, 20, 300, 400};
  const char label[] = "centre";
  TagEntry entries[] = {
      {0x0201, 3, 1, const_cast<uint16_t*>(&mode)},
      {0x0202, 4, 4, const_cast<uint32_t*>(area)},
      {0x0203, 2, sizeof label, const_cast<char*>(label)},
      {0x0204, 9, 0, nullptr},
  };
  const TagEntryList list = {4, entries};
  ASSERT_EQ(SetCamDataGroupFocus()(session.get(), &list), S_OK);
  // Values are stored low byte first: 300 is 0x012C, so 44, 1, and 400 is 0x0190, so 144, 1. The
  // label's 7 bytes include its terminating zero. Unlike a read, a write keeps the tag and type of
  // an entry with count 0.
  const SimTagList expected = {
      {0x0201, 3, 1, {3, 0}},
      {0x0202, 4, 4, {10, 0, 0, 0, 20, 0, 0, 0, 44, 1, 0, 0, 144, 1, 0, 0}},
      {0x0203, 2, 7, {'c', 'e', 'n', 't', 'r', 'e', 0}},
      {0x0204, 9, 0, {}},
  };
  EXPECT_EQ(camera.state.focusGroup, expected);
  EXPECT_EQ(camera.state.focusWrites, 1u);
}

// The camera checks a focus block before it takes anything from it. Each bad block is
// the good one (one LONG entry, value 1: T = 25) with one fault and its checksum redone.
TEST(SimTagLists, TheCameraRefusesABadFocusBlock) {
  // The length field is T - 4 = 21 (0x15), then comes n = 1, then a 12-byte entry: tag 0x0010,
  // type 4, count 1, value 1. Four zero bytes follow, and the last byte is the low byte of the sum
  // of the rest: 0x15 + 1 + 0x10 + 4 + 1 + 1 = 0x2C.
  const std::vector<uint8_t> good = {0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10,
                                     0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C};
  // The redone checksum makes each block fail on its own fault: type 13 in place of 4 raises the
  // sum from 0x2C to 0x35. With n = 2 the table would need 8 + 24 = 32 bytes of the 25, and a
  // DOUBLE at 20 would end at 28. The 12-byte block has a matching length field, 8, and checksum,
  // so its size is what is wrong.
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  } cases[] = {
      {"length field T - 5",
       {0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2B}},
      {"checksum off by one",
       {0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D}},
      {"n = 2: the table runs into the zero bytes",
       {0x15, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D}},
      {"type 13",
       {0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x0D, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x35}},
      {"DOUBLE value at 20: runs into the zero bytes",
       {0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47}},
      {"DOUBLE value at 1: inside the header",
       {0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34}},
      {"a byte before the checksum is not zero",
       {0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x2D}},
      {"too short for a block",
       {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08}},
  };
  camsim::SimCamera camera;
  // The blocks go straight to the camera, past the SDK, which builds its own block from a list.
  // Phase 4 marks the command as a write.
  camsim::Command command;
  command.opCode = 0x9032;
  command.nextPhase = 4;
  std::vector<uint8_t> readData;
  command.data = good;
  // The good block has to be accepted first. That shows the opcode and phase are right, so the
  // refusals below come from the blocks, and it leaves a stored list to compare with.
  ASSERT_EQ(camera.Answer(command, readData), camsim::kOk);
  const SimTagList stored = camera.state.focusGroup;
  ASSERT_EQ(stored, (SimTagList{{0x0010, 4, 1, {1, 0, 0, 0}}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    command.data = c.block;
    EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
    // The same camera serves all the cases: a refused block must change neither the stored list
    // nor the write count, which stays at 1 from the good block.
    EXPECT_EQ(camera.state.focusGroup, stored);
    EXPECT_EQ(camera.state.focusWrites, 1u);
  }
}

}  // namespace
