// The tagged-entry lists through the built libraries: the movie data group and
// configuration list reads, which hand task memory to the caller, and the focus write.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/scripted_device.h"
#include "testing/sdk.h"
#include "testing/test_allocator.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;
using Bytes = std::vector<uint8_t>;

namespace {

// ---------------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------------

struct ReadOperation {
  const char* name;
  PFN_nxl_ConfigAPI (*plain)();
  PFN_nxl_ConfigAPI (*seam)();
  uint8_t opCodeLow;  // 0x9033, 0x9035
};

const ReadOperation kReads[] = {
    {"movie data group", GetCamDataGroupMovie, GetCamDataGroupMovieSeam, 0x33},
    {"configuration list", ConfigAPI, ConfigAPISeam, 0x35},
};

// Six entries: SHORT count 2 and BYTE count 3 inline, a RATIONAL out of line (at 84,
// behind four bytes the table does not point at), a LONG of count 0, type 0 count 3,
// and type 13. len 88, checksum 0xAA at byte 92.
const Bytes kMixedBlock = {
    0x58, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,              // len, n
    0x01, 0x01, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x34, 0x12, 0x78, 0x56,  // SHORT x2
    0x02, 0x01, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43, 0x99,  // BYTE x3
    0x03, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x00,  // RATIONAL @84
    0x04, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD,  // LONG x0
    0x05, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // type 0 x3
    0x06, 0x01, 0x0D, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44,  // type 13
    0xFF, 0xFF, 0xFF, 0xFF,                                      // not pointed at
    0x30, 0x75, 0x00, 0x00, 0xE9, 0x03, 0x00, 0x00,              // 30000/1001
    0xAA};                                                       // checksum
// The allocations decoding kMixedBlock takes: the entry array and four values.
constexpr int64_t kMixedBlockAllocations = 5;

// One LONG entry, value 1, inline: len 16, 21 bytes.
const Bytes kOneEntry = {0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04,
                         0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x27};

// What the caller's list holds before a call; a failed call must leave exactly this.
const TagEntryList kCallersList = {0xDEADBEEF, reinterpret_cast<TagEntry*>(uintptr_t{0x5EB7})};
bool Untouched(const TagEntryList& list) {
  return std::memcmp(&list, &kCallersList, sizeof list) == 0;
}

Bytes ValueOf(const TagEntry& e, size_t size) {
  const auto* p = static_cast<const uint8_t*>(e.value);
  return Bytes(p, p + size);
}
bool AllZero(const TagEntry& e) {
  return e.tag == 0 && e.type == 0 && e.count == 0 && e.value == nullptr;
}

// As the header tells a host: every value, then the entry array, with CoTaskMemFree.
void FreeAsAHostDoes(TagEntryList& list) {
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
}
// The same walk for a list from a _seam library, whose blocks count as released only
// through the test allocator.
void FreeThroughTestAllocator(TagEntryList& list) {
  for (uint32_t i = 0; i < list.count; ++i) camsdk_test_free(list.entries[i].value);
  camsdk_test_free(list.entries);
}

TEST(TagListReads, DecodeEveryKindOfEntry) {
  for (const ReadOperation& read : kReads) {
    SCOPED_TRACE(read.name);
    ScriptedDevice device;
    device.AnswerWith(kMixedBlock);
    TestSession session(device.device());
    session->longPairInUse = 0;
    TagEntryList list = kCallersList;
    ASSERT_EQ(read.plain()(session.get(), &list), S_OK);

    ASSERT_EQ(list.count, 6u);
    const TagEntry* e = list.entries;
    EXPECT_EQ(e[0].tag, 0x0101);
    EXPECT_EQ(e[0].type, 3);
    EXPECT_EQ(e[0].count, 2u);
    EXPECT_EQ(ValueOf(e[0], 4), (Bytes{0x34, 0x12, 0x78, 0x56}));  // from the field itself
    EXPECT_EQ(e[1].tag, 0x0102);
    EXPECT_EQ(e[1].count, 3u);
    EXPECT_EQ(ValueOf(e[1], 3), (Bytes{0x41, 0x42, 0x43}));
    EXPECT_EQ(e[2].tag, 0x0103);
    EXPECT_EQ(e[2].type, 5);
    EXPECT_EQ(e[2].count, 1u);
    EXPECT_EQ(ValueOf(e[2], 8), (Bytes{0x30, 0x75, 0x00, 0x00, 0xE9, 0x03, 0x00, 0x00}));
    EXPECT_TRUE(AllZero(e[3])) << "count 0";
    EXPECT_EQ(e[4].tag, 0x0105);
    EXPECT_EQ(e[4].type, 0);
    EXPECT_EQ(e[4].count, 3u);
    EXPECT_NE(e[4].value, nullptr) << "type 0 gets a zero-byte block";
    EXPECT_TRUE(AllZero(e[5])) << "type 13 is skipped";

    // Identical commands apart from the operation code.
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].command, CommandHeader(0x9000 | read.opCodeLow, kNextPhaseRead));
    EXPECT_EQ(device.calls[0].out, session->longResponse);
    EXPECT_EQ(device.calls[0].outSize, 4096u);
    EXPECT_EQ(session->longPairInUse, 1u);
    EXPECT_EQ(session->lastCommandLength, 38u);
    EXPECT_TRUE(session.GuardsIntact());
    FreeAsAHostDoes(list);
  }
}

TEST(TagListReads, CheckEveryPointerBeforeTheDevice) {
  for (const ReadOperation& read : kReads) {
    SCOPED_TRACE(read.name);
    ScriptedDevice device;
    device.AnswerWith(kOneEntry);
    TestSession session(device.device());
    const Bookkeeping before = Bookkeeping::Of(session.s);
    TagEntryList list = kCallersList;
    EXPECT_EQ(read.plain()(nullptr, &list), E_INVALIDARG);
    EXPECT_EQ(read.plain()(session.get(), nullptr), E_INVALIDARG);
    session->device = nullptr;
    EXPECT_EQ(read.plain()(session.get(), nullptr), E_INVALIDARG);  // even without a device
    EXPECT_EQ(read.plain()(session.get(), &list), E_NOINTERFACE);
    EXPECT_TRUE(Untouched(list));
    EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
    EXPECT_TRUE(device.calls.empty());
  }
}

// Failures of the exchange: nothing is decoded, nothing allocated, the list as it was.
TEST(TagListReads, ExchangeFailuresLeaveTheListAsItWas) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDevice&, TestSession&)> setup;
    HRESULT expected;
  } cases[] = {
      {"no long response buffer", [](ScriptedDevice&, TestSession& s) { s->longResponse = nullptr; },
       E_FAIL},
      {"camera refusal 0x2005",
       [](ScriptedDevice& d, TestSession&) { d.AnswerWith(kOneEntry, 0x2005); },
       static_cast<HRESULT>(0xA0002005)},
      {"escape failure", [](ScriptedDevice& d, TestSession&) { d.result = E_FAIL; }, E_FAIL},
      {"S_FALSE with a good block", [](ScriptedDevice& d, TestSession&) { d.result = S_FALSE; },
       S_FALSE},
  };
  for (const ReadOperation& read : kReads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(read.name) + ": " + c.name);
      ScriptedDevice device;
      device.AnswerWith(kOneEntry);
      TestSession session(device.device());
      c.setup(device, session);
      TagEntryList list = kCallersList;
      camsdk_test_alloc_reset(0);
      EXPECT_EQ(read.seam()(session.get(), &list), c.expected);
      EXPECT_TRUE(Untouched(list));
      EXPECT_EQ(camsdk_test_alloc_calls(), 0);
      EXPECT_EQ(session->longPairInUse, 1u);
    }
  }
}

// Every block a camera may send that does not hold together is refused before anything
// is allocated, with the caller's list as it was. The checks run in a fixed order: a
// block the checksum refuses is E_CAM_CHECKSUM whatever else is wrong with it, and an
// empty table is E_OUTOFMEMORY only once len has room for n.
struct RefusedBlock {
  const char* name;
  Bytes readData;
  HRESULT expected;
  std::optional<uint32_t> reportedCount = std::nullopt;  // default: every byte sent
  uint32_t longResponseSize = 4096;
};

const RefusedBlock kRefusedBlocks[] = {
    {"no read data", {}, E_CAM_MALFORMED},
    {"too short for len", {0x10, 0x00}, E_CAM_MALFORMED},
    {"len negative", {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFE}, E_CAM_MALFORMED},
    {"len 0x7FFFFFFF", {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00, 0x7E}, E_CAM_MALFORMED},
    {"checksum byte past the received count", kOneEntry, E_CAM_MALFORMED, 30 + 20},
    {"checksum byte past the buffer", kOneEntry, E_CAM_MALFORMED, 30 + 21, 30 + 20},
    {"checksum wrong",
     {0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x28},
     E_CAM_CHECKSUM},
    {"checksum wrong and n beyond the block",
     {0x10, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x27},
     E_CAM_CHECKSUM},
    {"checksum wrong and len 3", {0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x05},
     E_CAM_CHECKSUM},
    {"len 3: n not within the checksummed bytes", {0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04},
     E_CAM_MALFORMED},
    {"len 0", {0x00, 0x00, 0x00, 0x00, 0x00}, E_CAM_MALFORMED},
    {"n = 0", {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}, E_OUTOFMEMORY},
    {"n = 0 with room for entries",
     {0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x26},
     E_OUTOFMEMORY},
    {"n beyond the block",
     {0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x28},
     E_CAM_MALFORMED},
    {"n = 2^32 - 1",
     {0x10, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x04, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x22},
     E_CAM_MALFORMED},
    {"value offset + size one past the checksummed bytes",
     {0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00,
      0x00, 0x15, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x64},
     E_CAM_MALFORMED},
    {"value offset that wraps 32 bits",
     {0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00,
      0x00, 0xFC, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x48},
     E_CAM_MALFORMED},
    {"LONG count 0x40000001: 32-bit s wraps to 4",
     {0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x30, 0x00, 0x04, 0x00, 0x01, 0x00,
      0x00, 0x40, 0x01, 0x02, 0x03, 0x04, 0x90},
     E_CAM_MALFORMED},
    {"DOUBLE count 0x20000000: 32-bit s wraps to 0",
     {0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x30, 0x00, 0x0C, 0x00, 0x00, 0x00,
      0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x6D},
     E_CAM_MALFORMED},
    {"a good entry, then one whose value lies outside",
     {0x1C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x05, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x9A},
     E_CAM_MALFORMED},
};

TEST(TagListReads, RefuseBlocksThatDoNotHoldTogether) {
  for (const ReadOperation& read : kReads) {
    for (const RefusedBlock& c : kRefusedBlocks) {
      SCOPED_TRACE(std::string(read.name) + ": " + c.name);
      ScriptedDevice device;
      device.AnswerWith(c.readData);
      device.reportedCount = c.reportedCount;
      TestSession session(device.device(), {.longResponse = c.longResponseSize});
      TagEntryList list = kCallersList;
      camsdk_test_alloc_reset(0);
      EXPECT_EQ(read.seam()(session.get(), &list), c.expected);
      EXPECT_TRUE(Untouched(list));
      EXPECT_EQ(camsdk_test_alloc_calls(), 0) << "validated before allocating";
      EXPECT_EQ(camsdk_test_alloc_live(), 0);
      EXPECT_TRUE(session.GuardsIntact());
    }
  }
}

// The counterparts of the refusals above that still fit: the edges are where they belong.
TEST(TagListReads, AcceptBlocksThatJustFit) {
  struct Case {
    const char* name;
    Bytes readData;
    std::optional<uint32_t> reportedCount;
    uint32_t longResponseSize;
    Bytes firstValue;
  } cases[] = {
      {"checksum byte the last one counted", kOneEntry, 30 + 21, 4096, {1, 0, 0, 0}},
      {"checksum byte the last one of the buffer", kOneEntry, 30 + 100, 30 + 21, {1, 0, 0, 0}},
      {"bytes after the checksum are not read",
       [] {
         Bytes b = kOneEntry;
         b.insert(b.end(), {0x55, 0x66, 0x77});
         return b;
       }(),
       std::nullopt, 4096, {1, 0, 0, 0}},
      {"value ending at the last checksummed byte",
       {0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x14, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x63},
       std::nullopt, 4096, {7, 0, 0, 0, 9, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    device.AnswerWith(c.readData);
    device.reportedCount = c.reportedCount;
    TestSession session(device.device(), {.longResponse = c.longResponseSize});
    TagEntryList list = kCallersList;
    ASSERT_EQ(ConfigAPI()(session.get(), &list), S_OK);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(ValueOf(list.entries[0], c.firstValue.size()), c.firstValue);
    FreeAsAHostDoes(list);
  }
}

// For a block that takes k allocations, each of them fails in turn: every run is
// E_OUTOFMEMORY with the list as it was and nothing held.
TEST(TagListReads, FailedAllocationsLeaveNothingBehind) {
  for (const ReadOperation& read : kReads) {
    SCOPED_TRACE(read.name);
    ScriptedDevice device;
    device.AnswerWith(kMixedBlock);
    TestSession session(device.device());
    for (int64_t failing = 1; failing <= kMixedBlockAllocations; ++failing) {
      SCOPED_TRACE(failing);
      TagEntryList list = kCallersList;
      camsdk_test_alloc_reset(failing);
      EXPECT_EQ(read.seam()(session.get(), &list), E_OUTOFMEMORY);
      EXPECT_TRUE(Untouched(list));
      EXPECT_EQ(camsdk_test_alloc_calls(), failing);
      EXPECT_EQ(camsdk_test_alloc_live(), 0);
    }
    TagEntryList list = kCallersList;
    camsdk_test_alloc_reset(kMixedBlockAllocations + 1);
    ASSERT_EQ(read.seam()(session.get(), &list), S_OK);
    EXPECT_EQ(camsdk_test_alloc_calls(), kMixedBlockAllocations);
    EXPECT_EQ(camsdk_test_alloc_live(), kMixedBlockAllocations);
    FreeThroughTestAllocator(list);
    EXPECT_EQ(camsdk_test_alloc_live(), 0);
  }
}

// ---------------------------------------------------------------------------------
// What one answer may make a read allocate. Values may be shared, but the values of more
// than 4 bytes may add up to no more than 16 x (len + 4) + 1 MiB bytes.

constexpr uint64_t kMiB = uint64_t{1} << 20;
uint64_t ValueBytesBound(const Bytes& block) {
  const uint32_t len = block[0] | block[1] << 8 | block[2] << 16 | uint32_t{block[3]} << 24;
  return 16 * (uint64_t{len} + 4) + kMiB;
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Sets len to what the block holds before its checksum byte, and that byte.
Bytes Sealed(Bytes b) {
  PutLe32(b, 0, static_cast<uint32_t>(b.size() - 5));
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b.back() = sum;
  return b;
}

// k UNDEFINED entries sharing one value of `valueSize` bytes behind the table, then
// `padding` bytes; the last entry counts `lastExtra` bytes more (into the padding).
Bytes SharedValueBlock(uint32_t k, uint32_t valueSize, uint32_t padding = 0,
                       uint32_t lastExtra = 0) {
  const uint32_t valueAt = 8 + 12 * k;
  Bytes b(valueAt + valueSize + padding + 1, 0);
  PutLe32(b, 4, k);
  for (uint32_t i = 0; i < k; ++i) {
    const size_t at = 8 + 12 * i;
    b[at] = static_cast<uint8_t>(i);
    b[at + 2] = CAM_TAG_UNDEFINED;
    PutLe32(b, at + 4, valueSize + (i + 1 == k ? lastExtra : 0));
    PutLe32(b, at + 8, valueAt);
  }
  for (uint32_t i = 0; i < valueSize; ++i) b[valueAt + i] = static_cast<uint8_t>(i * 7 + 1);
  return Sealed(b);
}

// The amplifying answer: `answerSize` bytes of read data, as many BYTE entries as fit,
// every one of them counting the whole block from its byte 0.
Bytes AmplifyingBlock(uint32_t answerSize) {
  Bytes b(answerSize, 0);
  const uint32_t n = (answerSize - 9) / 12;
  PutLe32(b, 4, n);
  for (uint32_t i = 0; i < n; ++i) {
    b[8 + 12 * i + 2] = CAM_TAG_BYTE;
    PutLe32(b, 8 + 12 * i + 4, answerSize - 1);  // value at offset 0 (the field is zero)
  }
  return Sealed(b);
}

TEST(TagListReads, RefuseAnAnswerWhoseValuesAddUpToItsSquare) {
  for (const uint32_t answerSize : {4u << 10, 64u << 10, 1u << 20}) {
    SCOPED_TRACE(answerSize);
    const Bytes block = AmplifyingBlock(answerSize);
    ScriptedDevice device;
    device.AnswerWith(block);
    TestSession session(device.device(), {.longResponse = 30 + answerSize});
    TagEntryList list = kCallersList;
    camsdk_test_alloc_reset(0);
    EXPECT_EQ(ConfigAPISeam()(session.get(), &list), E_CAM_MALFORMED);
    EXPECT_TRUE(Untouched(list));
    EXPECT_EQ(camsdk_test_alloc_calls(), 0) << "refused before allocating";
    EXPECT_EQ(camsdk_test_alloc_bytes(), 0);
  }
}

// Sharing as cameras do it, up to the bound itself, is accepted: every entry gets its own
// copy of the value, and the call allocates exactly the values and the entry array.
TEST(TagListReads, AcceptSharedValuesUpToTheBound) {
  // 300 entries of 4 KiB, padded so that they add up to the bound exactly.
  constexpr uint32_t kEdgeCount = 300, kEdgeValue = 4096;
  constexpr uint64_t kEdgePadding =
      (uint64_t{kEdgeCount} * kEdgeValue - kMiB) / 16 - 8 - 12 * kEdgeCount - kEdgeValue;
  static_assert((uint64_t{kEdgeCount} * kEdgeValue - kMiB) % 16 == 0);
  const Bytes edge = SharedValueBlock(kEdgeCount, kEdgeValue, kEdgePadding);
  ASSERT_EQ(ValueBytesBound(edge), uint64_t{kEdgeCount} * kEdgeValue);

  struct Case {
    const char* name;
    Bytes block;
  } cases[] = {
      {"20 x 8 B", SharedValueBlock(20, 8)},
      {"100 x 64 B", SharedValueBlock(100, 64)},
      {"1,000 x 16 B", SharedValueBlock(1000, 16)},
      {"17 x 4 KiB", SharedValueBlock(17, 4096)},
      {"1,000 x 1 KiB", SharedValueBlock(1000, 1024)},
      {"exactly at the bound", edge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    device.AnswerWith(c.block);
    TestSession session(device.device(), {.longResponse = 16384});
    TagEntryList list = kCallersList;
    camsdk_test_alloc_reset(0);
    ASSERT_EQ(GetCamDataGroupMovieSeam()(session.get(), &list), S_OK);
    const uint32_t k = c.block[4] | c.block[5] << 8;
    const uint32_t valueSize = c.block[12] | c.block[13] << 8;
    const uint32_t valueAt = 8 + 12 * k;
    ASSERT_EQ(list.count, k);
    const Bytes shared(c.block.begin() + valueAt, c.block.begin() + valueAt + valueSize);
    for (uint32_t i = 0; i < k; ++i) ASSERT_EQ(ValueOf(list.entries[i], valueSize), shared) << i;
    EXPECT_EQ(camsdk_test_alloc_bytes(), int64_t{k} * (valueSize + int64_t{sizeof(TagEntry)}));
    EXPECT_LE(uint64_t(k) * valueSize, ValueBytesBound(c.block));
    FreeThroughTestAllocator(list);
    EXPECT_EQ(camsdk_test_alloc_live(), 0);
  }

  // One byte past the bound: refused before anything is allocated.
  const Bytes past = SharedValueBlock(kEdgeCount, kEdgeValue, kEdgePadding, 1);
  ASSERT_EQ(ValueBytesBound(past), ValueBytesBound(edge));  // the same bound, a byte more
  ScriptedDevice device;
  device.AnswerWith(past);
  TestSession session(device.device(), {.longResponse = 16384});
  TagEntryList list = kCallersList;
  camsdk_test_alloc_reset(0);
  EXPECT_EQ(GetCamDataGroupMovieSeam()(session.get(), &list), E_CAM_MALFORMED);
  EXPECT_TRUE(Untouched(list));
  EXPECT_EQ(camsdk_test_alloc_calls(), 0);
}

// ---------------------------------------------------------------------------------
// Focus write
// ---------------------------------------------------------------------------------

const uint32_t kLongOne = 1;
const double kDoubles[2] = {1.0, -2.0};
const uint16_t kShort = 0x1234;
const char kText[] = "FOCUS";  // ASCII count 6, with its NUL
const uint32_t kRational[2] = {3, 2};
const char kLongText[16] = "ABCDEFGHIJKLMNO";

void* Value(const void* p) { return const_cast<void*>(p); }

HRESULT Focus(TestSession& session, const std::vector<TagEntry>& entries) {
  const TagEntryList list = {static_cast<uint32_t>(entries.size()),
                             entries.empty() ? nullptr : const_cast<TagEntry*>(entries.data())};
  return SetCamDataGroupFocus()(session.get(), &list);
}
HRESULT FocusSeam(TestSession& session, const TagEntryList& list) {
  return SetCamDataGroupFocusSeam()(session.get(), &list);
}

// 18 inline SHORT entries and one ASCII value of `textCount` bytes: T = 241 + textCount.
std::vector<TagEntry> EntriesOfSize(uint32_t textCount) {
  std::vector<TagEntry> entries(18, TagEntry{0x0300, CAM_TAG_SHORT, 1, Value(&kShort)});
  entries.push_back({0x0301, CAM_TAG_ASCII, textCount, Value(kLongText)});
  return entries;
}

TEST(FocusWrite, SendsTheEncodedBlockAsTheDataPhase) {
  struct Case {
    const char* name;
    std::vector<TagEntry> entries;
    Bytes dataPhase;
  } cases[] = {
      {"one LONG",
       {{0x0010, CAM_TAG_LONG, 1, Value(&kLongOne)}},
       {0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x10, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x2C}},
      {"DOUBLE count 2",
       {{0x0020, CAM_TAG_DOUBLE, 2, Value(kDoubles)}},
       {0x25, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x20, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,  // -2.0
        0x00, 0x00, 0x00, 0x00, 0x57}},
      {"no entries",
       {},
       {0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09}},
      {"inline, empty and out-of-line values, in list order",
       {{0x0201, CAM_TAG_SHORT, 1, Value(&kShort)},
        {0x0202, 0, 7, nullptr},             // s = 0: value not read
        {0x0203, CAM_TAG_LONG, 0, nullptr},  // count 0: value not read
        {0x0204, CAM_TAG_ASCII, 6, Value(kText)},
        {0x0205, CAM_TAG_RATIONAL, 1, Value(kRational)}},
       {0x53, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
        0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
        0x02, 0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x03, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x04, 0x02, 0x02, 0x00, 0x06, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00,
        0x05, 0x02, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00,
        0x46, 0x4F, 0x43, 0x55, 0x53, 0x00,              // "FOCUS" at 68
        0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 3/2 at 74
        0x00, 0x00, 0x00, 0x00, 0xE7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    TestSession session(device.device());
    session->longPairInUse = 1;
    ASSERT_EQ(Focus(session, c.entries), S_OK);
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(Bytes(device.calls[0].command.begin(), device.calls[0].command.begin() + 38),
              CommandHeader(0x9032, kNextPhaseWrite));
    EXPECT_EQ(device.LastDataPhase(), c.dataPhase);
    EXPECT_EQ(session->lastCommandLength, 38 + c.dataPhase.size());
    EXPECT_EQ(session->longPairInUse, 0u);
    EXPECT_EQ(device.calls[0].out, session->shortResponse);
  }
}

TEST(FocusWrite, ABlockOf255BytesFillsTheLargestDataPhase) {
  ScriptedDevice device;
  TestSession session(device.device());  // shortCommand of 293 bytes: 38 + 255
  ASSERT_EQ(Focus(session, EntriesOfSize(14)), S_OK);
  const Bytes sent = device.LastDataPhase();
  ASSERT_EQ(sent.size(), 255u);
  EXPECT_EQ(session->lastCommandLength, 293u);
  EXPECT_EQ((Bytes{sent[0], sent[1], sent[2], sent[3]}), (Bytes{0xFB, 0x00, 0x00, 0x00}));
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < sent.size(); ++i) sum = static_cast<uint8_t>(sum + sent[i]);
  EXPECT_EQ(sent.back(), sum);
  EXPECT_TRUE(session.GuardsIntact());
}

TEST(FocusWrite, CheckEveryPointerBeforeTheDevice) {
  ScriptedDevice device;
  TestSession session(device.device());
  const TagEntryList list = {0, nullptr};
  const Bookkeeping before = Bookkeeping::Of(session.s);
  camsdk_test_alloc_reset(0);
  EXPECT_EQ(SetCamDataGroupFocusSeam()(nullptr, &list), E_INVALIDARG);
  EXPECT_EQ(SetCamDataGroupFocusSeam()(session.get(), nullptr), E_INVALIDARG);
  session->device = nullptr;
  EXPECT_EQ(SetCamDataGroupFocusSeam()(session.get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(SetCamDataGroupFocusSeam()(session.get(), &list), E_NOINTERFACE);
  EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
  EXPECT_TRUE(device.calls.empty());
  EXPECT_EQ(camsdk_test_alloc_calls(), 0);
}

// What cannot be encoded soundly is refused before anything is allocated or sent: the
// argument faults first (E_INVALIDARG), then a size beyond 32 bits (E_OUTOFMEMORY), then
// a block too long for the data phase (E_INVALIDARG).
TEST(FocusWrite, RefusesWhatCannotBeEncodedBeforeAllocatingOrSending) {
  const TagEntry huge = {0x0400, CAM_TAG_DOUBLE, 0x20000000, Value(&kLongOne)};  // s = 2^32
  struct Case {
    const char* name;
    TagEntryList list;
    std::vector<TagEntry> entries;
    HRESULT expected;
  } cases[] = {
      {"entries null with count 1", {1, nullptr}, {}, E_INVALIDARG},
      {"type 13", {}, {{0x0400, 13, 1, Value(&kLongOne)}}, E_INVALIDARG},
      {"type 13 with count 0", {}, {{0x0400, 13, 0, nullptr}}, E_INVALIDARG},
      {"LONG with a null value", {}, {{0x0400, CAM_TAG_LONG, 1, nullptr}}, E_INVALIDARG},
      {"a null value before a size beyond 32 bits", {},
       {huge, {0x0401, CAM_TAG_SHORT, 2, nullptr}}, E_INVALIDARG},
      {"type 13 before a size beyond 32 bits", {}, {huge, {0x0401, 13, 1, Value(&kLongOne)}},
       E_INVALIDARG},
      {"DOUBLE count 0x20000000: s = 2^32", {}, {huge}, E_OUTOFMEMORY},
      {"DOUBLE count 0x1FFFFFFF: 32-bit T wraps to 17", {},
       {{0x0400, CAM_TAG_DOUBLE, 0x1FFFFFFF, Value(&kLongOne)}}, E_OUTOFMEMORY},
      {"LONG count 0x40000001: 32-bit s wraps to 4", {},
       {{0x0400, CAM_TAG_LONG, 0x40000001, Value(&kLongOne)}}, E_OUTOFMEMORY},
      {"two values whose sizes add up past 32 bits", {},
       {{0x0400, CAM_TAG_DOUBLE, 0x10000000, Value(&kLongOne)},
        {0x0401, CAM_TAG_DOUBLE, 0x10000000, Value(&kLongOne)}},
       E_OUTOFMEMORY},
      {"256 bytes", {}, EntriesOfSize(15), E_INVALIDARG},
      {"21 inline entries: 265 bytes", {},
       std::vector<TagEntry>(21, TagEntry{0x0400, CAM_TAG_LONG, 1, Value(&kLongOne)}),
       E_INVALIDARG},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.entries.empty()) c.list = {static_cast<uint32_t>(c.entries.size()), c.entries.data()};
    ScriptedDevice device;
    TestSession session(device.device());
    const Bookkeeping before = Bookkeeping::Of(session.s);
    camsdk_test_alloc_reset(0);
    EXPECT_EQ(FocusSeam(session, c.list), c.expected);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(camsdk_test_alloc_calls(), 0);
    EXPECT_EQ(camsdk_test_alloc_live(), 0);
    EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
  }
}

// Once encoded, the block is freed whatever the exchange makes of it.
TEST(FocusWrite, FreesTheBlockOnEveryPath) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDevice&, TestSession&)> setup;
    HRESULT expected;
    size_t calls;
  } cases[] = {
      {"accepted", [](ScriptedDevice&, TestSession&) {}, S_OK, 1},
      {"camera refusal 0x2019", [](ScriptedDevice& d, TestSession&) { d.AnswerWith({}, 0x2019); },
       static_cast<HRESULT>(0xA0002019), 1},
      {"escape failure", [](ScriptedDevice& d, TestSession&) { d.result = E_FAIL; }, E_FAIL, 1},
      {"no short response buffer",
       [](ScriptedDevice&, TestSession& s) { s->shortResponse = nullptr; }, E_FAIL, 0},
      {"short command buffer too small for this block",
       [](ScriptedDevice&, TestSession& s) { s->shortCommandSize = 38 + 24; }, E_FAIL, 0},
  };
  const TagEntry entries[] = {{0x0010, CAM_TAG_LONG, 1, Value(&kLongOne)},
                              {0x0020, CAM_TAG_DOUBLE, 2, Value(kDoubles)}};
  const TagEntryList list = {2, const_cast<TagEntry*>(entries)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    TestSession session(device.device());
    c.setup(device, session);
    camsdk_test_alloc_reset(0);
    EXPECT_EQ(FocusSeam(session, list), c.expected);
    EXPECT_EQ(device.calls.size(), c.calls);
    EXPECT_EQ(camsdk_test_alloc_calls(), 1);
    EXPECT_EQ(camsdk_test_alloc_live(), 0);
  }
}

TEST(FocusWrite, AFailedAllocationSendsNothing) {
  ScriptedDevice device;
  TestSession session(device.device());
  const TagEntry entry = {0x0010, CAM_TAG_LONG, 1, Value(&kLongOne)};
  const TagEntryList list = {1, const_cast<TagEntry*>(&entry)};
  const Bookkeeping before = Bookkeeping::Of(session.s);
  camsdk_test_alloc_reset(1);
  EXPECT_EQ(FocusSeam(session, list), E_OUTOFMEMORY);
  EXPECT_TRUE(device.calls.empty());
  EXPECT_EQ(camsdk_test_alloc_live(), 0);
  EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
}

}  // namespace
