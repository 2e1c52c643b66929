// Settings groups 1, 2 and 4 through the built libraries: the blocks each write sends,
// the group 1 read with its checksum and its mask-driven unpacking, the argument checks,
// and a round trip through the simulated camera.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "tests/support/scripted_device.h"
#include "testing/sdk.h"
#include "sim/camera/sim_camera.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Records whose field bytes count up, so a field taken from the wrong place shows.
// Group 1 field bytes are 10 .. 21 (field9 = 19 1A, field11 = 1C 1D).
const CamDataGrp1 kGroup1 = {0,    0x10, 0x11, 0x12,   0x13, 0x14,   0x15, 0x16, 0x17,
                             0x18, 0x1A19, 0x1B, 0x1D1C, 0x1E, 0x1F, 0x20, 0x21};
// field[i] holds 0x30 + i. The three groups use separate value ranges, and each constant has mask
// 0 until WithMask sets one on a copy.
const CamDataGrp2 kGroup2 = {0, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
                                 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F}};
// Eleven 1-byte fields, one 6-byte field and two more 1-byte fields make 19 bytes. With the 2 mask
// bytes that gives the largest L, 21.
const CamDataGrp4 kGroup4 = {0,    0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
                             0x46, 0x47, 0x48, 0x49, 0x4A, {0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50},
                             0x51, 0x52};

template <class Record>
Record WithMask(Record record, uint16_t mask) {
  // The record is taken by value, so the shared constant keeps mask 0 and the cases cannot affect
  // one another.
  record.mask = mask;
  return record;
}

// A record's bytes, for comparing (and printing) whole records.
template <class Record>
Bytes BytesOf(const Record& record) {
  // Looks at the object's raw bytes, so a comparison also covers the mask and the fields an
  // operation should have left alone.
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(p, p + sizeof record);
}

// The one command a write sent: its header, its data phase and the session's bookkeeping.
void ExpectSent(const ScriptedDevice& device, const TestSession& session, uint16_t opCode,
                const Bytes& dataPhase) {
  // Protects the calls[0] access below. A failed ASSERT leaves only this helper, and the calling
  // test carries on.
  ASSERT_EQ(device.calls.size(), 1u);
  Bytes expected = CommandHeader(opCode, kNextPhaseWrite);
  expected.insert(expected.end(), dataPhase.begin(), dataPhase.end());
  EXPECT_EQ(device.calls[0].command, expected);
  // The command is the 38-byte header followed by the data phase, so a group 1 write records 38 +
  // 22 = 60 bytes.
  EXPECT_EQ(session.s.lastCommandLength, 38 + dataPhase.size());
  EXPECT_EQ(session.s.longPairInUse, 0u);
  EXPECT_TRUE(session.GuardsIntact());
}

struct WriteCase {
  const char* name;
  uint16_t mask;
  // The whole block as sent: L, the mask with its low byte first, the marked fields packed without
  // gaps, zero padding where the group has a fixed size, and the checksum last.
  Bytes dataPhase;
};

// L counts the 2 mask bytes and the marked fields, not the padding or the checksum. For bit 9, L =
// 2 + 2 = 4, the mask 0x0200 goes out as 00 02, field9 = 0x1A19 as 19 1A, and the checksum is 04 +
// 00 + 02 + 19 + 1A = 39. Sums wrap modulo 256: with every bit set the total is 0x3CB, sent as CB.
const WriteCase kGroup1Writes[] = {
    {"mask 0: L = 2",
     0x0000,
     {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
    {"bit 0: checksum still in byte 21",
     0x0001,
     {0x03, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14}},
    {"bit 9: its 2-byte field only",
     0x0200,
     {0x04, 0x00, 0x02, 0x19, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x39}},
    {"bits 11 and 15: fields past the 2-byte ones",
     0x8800,
     {0x05, 0x00, 0x88, 0x1C, 0x1D, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE7}},
    {"every bit: L = 20, payload to byte 20",
     0xFFFF,
     {0x14, 0xFF, 0xFF, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0xCB}},
};

// The block has 22 bytes whatever the mask says, so the checksum stays in byte 21 and does not
// follow directly after a short payload. The receiver has to find it by position here, whereas in
// a read it is found through L.
TEST(SetCamDataGrp1, SendsTheMaskAndTheMarkedFieldsInA22ByteBlock) {
  for (const WriteCase& c : kGroup1Writes) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    TestSession session(device.device());
    const CamDataGrp1 group = WithMask(kGroup1, c.mask);
    EXPECT_EQ(SetCamDataGrp1()(session.get(), &group), S_OK);
    ExpectSent(device, session, 0x9016, c.dataPhase);
  }
}

// This group has no padding, so the data phase is L + 2 bytes long and the checksum follows the
// last field. For mask 0x8001, L = 4 and the sum is 04 + 01 + 80 + 30 + 3F = F4.
const WriteCase kGroup2Writes[] = {
    {"mask 0: 4 bytes", 0x0000, {0x02, 0x00, 0x00, 0x02}},
    {"bits 0 and 15: 6 bytes", 0x8001, {0x04, 0x01, 0x80, 0x30, 0x3F, 0xF4}},
    {"every bit: 20 bytes",
     0xFFFF,
     {0x12, 0xFF, 0xFF, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
      0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x88}},
};

TEST(SetCamDataGrp2, SendsOnlyTheBytesTheBlockNeeds) {
  for (const WriteCase& c : kGroup2Writes) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    TestSession session(device.device());
    const CamDataGrp2 group = WithMask(kGroup2, c.mask);
    EXPECT_EQ(SetCamDataGrp2()(session.get(), &group), S_OK);
    ExpectSent(device, session, 0x9017, c.dataPhase);
  }
}

// Bit 11 marks six bytes at once, so L = 2 + 6 = 8. Bits 14 and 15 have no field in the record:
// they travel in the mask but add nothing to L, which stays 2, and the checksum is 02 + C0 = C2.
const WriteCase kGroup4Writes[] = {
    {"bit 11: its 6-byte field, checksum in byte 22",
     0x0800,
     {0x08, 0x00, 0x08, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE1}},
    {"bits 12 and 13: fields past the 6-byte one",
     0x3000,
     {0x04, 0x00, 0x30, 0x51, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD7}},
    {"bits 14 and 15: sent in the mask, no field",
     0xC000,
     {0x02, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2}},
    {"every bit: L = 21, the block full",
     0xFFFF,
     {0x15, 0xFF, 0xFF, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
      0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x7E}},
};

TEST(SetCamDataGrp4, SendsTheMarkedFieldsInA23ByteBlock) {
  for (const WriteCase& c : kGroup4Writes) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    TestSession session(device.device());
    const CamDataGrp4 group = WithMask(kGroup4, c.mask);
    EXPECT_EQ(SetCamDataGrp4()(session.get(), &group), S_OK);
    ExpectSent(device, session, 0x9024, c.dataPhase);
  }
}

// The record a read starts from: every byte EE, so each change shows.
CamDataGrp1 Earlier() {
  CamDataGrp1 g;
  // 0xEE is not among the byte values the reads are expected to store, so a byte left alone cannot
  // pass for a decoded one.
  std::memset(&g, 0xEE, sizeof g);
  return g;
}

Bytes Zeros(size_t n) { return Bytes(n, 0); }
// Takes its first argument by value and appends to that copy. The L = 255 cases use it to build 4
// + 252 + 1 = 257 bytes of read data.
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ReadCase {
  const char* name;
  Bytes readData;
  HRESULT expected;
  void (*change)(CamDataGrp1&);  // what the read does to the record; null: nothing
  // The defaults describe a successful exchange, so a case names these last three members only
  // when it departs from that.
  uint16_t responseCode = 0x2001;
  HRESULT escape = S_OK;
  std::optional<uint32_t> reportedCount = std::nullopt;
};

// The checksum is looked up through L, while the mask alone selects the fields. With L = 3 and
// mask 0x0003, the sum 03 + 03 + 00 + 2A = 30 matches byte 4, and field1 is then read from that
// same byte. A checksum error, a camera refusal or a failed escape leaves the record untouched,
// but S_FALSE still clears the mask. For L = 255 the sum FF + 01 + 00 + 2A = 12A leaves 2A in byte
// 256.
const ReadCase kGroup1Reads[] = {
    {"one field", {0x03, 0x01, 0x00, 0x2A, 0x2E}, S_OK,
     [](CamDataGrp1& g) { g.mask = 0x0001; g.field0 = 0x2A; }},
    {"checksum off by one", {0x03, 0x01, 0x00, 0x2A, 0x2F}, E_CAM_CHECKSUM, nullptr},
    {"the mask, not L, decides: field 1 takes the checksum byte",
     {0x03, 0x03, 0x00, 0x2A, 0x30}, S_OK,
     [](CamDataGrp1& g) { g.mask = 0x0003; g.field0 = 0x2A; g.field1 = 0x30; }},
    {"every field",
     {0x14, 0xFF, 0xFF, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0xCB},
     S_OK, [](CamDataGrp1& g) { g = WithMask(kGroup1, 0xFFFF); }},
    {"no read data at all: L = 0 with checksum 0 passes", {}, S_OK,
     [](CamDataGrp1& g) { g.mask = 0; }},
    {"L = 255: the checksum is read-data byte 256",
     Join(Join({0xFF, 0x01, 0x00, 0x2A}, Zeros(252)), {0x2A}), S_OK,
     [](CamDataGrp1& g) { g.mask = 0x0001; g.field0 = 0x2A; }},
    {"the reported count is not consulted", {0x03, 0x01, 0x00, 0x2A, 0x2E}, S_OK,
     [](CamDataGrp1& g) { g.mask = 0x0001; g.field0 = 0x2A; }, 0x2001, S_OK, 2},
    {"camera refuses", {0x03, 0x01, 0x00, 0x2A, 0x2E}, static_cast<HRESULT>(0xA0002002),
     nullptr, 0x2002},
    {"escape fails", {0x03, 0x01, 0x00, 0x2A, 0x2E}, E_FAIL, nullptr, 0x2001, E_FAIL},
    {"S_FALSE with 0x2001: nothing decoded, the mask becomes 0",
     {0x03, 0x01, 0x00, 0x2A, 0x2E}, S_FALSE, [](CamDataGrp1& g) { g.mask = 0; }, 0x2001,
     S_FALSE},
};

// Each case runs one read on a fresh device and session, then compares the result code, the whole
// record and the command sent.
TEST(GetCamDataGrp1, VerifiesTheBlockAndUnpacksTheFieldsItsMaskMarks) {
  for (const ReadCase& c : kGroup1Reads) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    device.AnswerWith(c.readData, c.responseCode);
    device.result = c.escape;
    device.reportedCount = c.reportedCount;
    TestSession session(device.device());
    CamDataGrp1 group = Earlier();
    CamDataGrp1 expected = Earlier();
    // Both records start with the same filler and only the listed changes are applied, so a field
    // the mask does not mark must keep its earlier value. A null change demands that the record is
    // left exactly as it was.
    if (c.change) c.change(expected);

    EXPECT_EQ(GetCamDataGrp1()(session.get(), &group), c.expected);
    EXPECT_EQ(BytesOf(group), BytesOf(expected));
    // One call in every case, failures included: a bad checksum or a refusal does not make the
    // read ask again.
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].command, CommandHeader(0x9012, kNextPhaseRead));
    EXPECT_EQ(session->longPairInUse, 0u);
    EXPECT_TRUE(session.GuardsIntact());
  }
}

// Only bytes of the response buffer are read: the block is what the buffer holds (the
// rest counts as zero), and a checksum byte past the buffer is malformed.
TEST(GetCamDataGrp1, ReadsNothingPastASmallResponseBuffer) {
  struct Case {
    const char* name;
    // Counts the 30-byte response header too, so 34 leaves 4 bytes of read data and 35 leaves 5.
    // With L = 3 the checksum is byte 4, which only the larger size holds.
    uint32_t responseSize;
    Bytes readData;
    HRESULT expected;
    void (*change)(CamDataGrp1&);
  } cases[] = {
      {"no read data fits", 30, {0x03, 0x01, 0x00, 0x2A, 0x2E}, E_CAM_MALFORMED, nullptr},
      {"the checksum byte is cut off", 34, {0x03, 0x01, 0x00, 0x2A, 0x2E}, E_CAM_MALFORMED,
       nullptr},
      {"the checksum byte is the buffer's last", 35, {0x03, 0x01, 0x00, 0x2A, 0x2E}, S_OK,
       [](CamDataGrp1& g) { g.mask = 0x0001; g.field0 = 0x2A; }},
      {"a field marked past the buffer counts as zero", 35, {0x03, 0x07, 0x00, 0x2A, 0x34},
       S_OK, [](CamDataGrp1& g) { g.mask = 0x0007; g.field0 = 0x2A; g.field1 = 0x34; g.field2 = 0; }},
      {"L = 255 past a 286-byte buffer", 286,
       Join(Join({0xFF, 0x01, 0x00, 0x2A}, Zeros(252)), {0x2A}), E_CAM_MALFORMED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    device.AnswerWith(c.readData);
    TestSession session(device.device(), {.shortResponse = c.responseSize});
    CamDataGrp1 group = Earlier();
    CamDataGrp1 expected = Earlier();
    if (c.change) c.change(expected);
    EXPECT_EQ(GetCamDataGrp1()(session.get(), &group), c.expected);
    EXPECT_EQ(BytesOf(group), BytesOf(expected));
    EXPECT_TRUE(session.GuardsIntact());
  }
}

// The four operations, each called with or without its record.
struct GroupOperation {
  const char* name;
  // A common signature for operations with different record types, so one loop can drive them all.
  // When withRecord is false, the operation gets a null record.
  HRESULT (*call)(CamSession* session, bool withRecord);
};

const GroupOperation kOperations[] = {
    {"SetCamDataGrp1",
     [](CamSession* s, bool with) { return SetCamDataGrp1()(s, with ? &kGroup1 : nullptr); }},
    {"GetCamDataGrp1",
     [](CamSession* s, bool with) {
       CamDataGrp1 g = Earlier();
       const HRESULT hr = GetCamDataGrp1()(s, with ? &g : nullptr);
       EXPECT_EQ(BytesOf(g), BytesOf(Earlier()));  // every call here fails: untouched
       return hr;
     }},
    {"SetCamDataGrp2",
     [](CamSession* s, bool with) { return SetCamDataGrp2()(s, with ? &kGroup2 : nullptr); }},
    {"SetCamDataGrp4",
     [](CamSession* s, bool with) { return SetCamDataGrp4()(s, with ? &kGroup4 : nullptr); }},
};

// Pins the order of the argument checks: session and record first, with E_INVALIDARG, and only
// then the device, with E_NOINTERFACE. A rejected call must leave the bookkeeping, the buffers and
// the device alone.
TEST(DataGroups, CheckEveryPointerBeforeTheDevice) {
  for (const GroupOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    ScriptedDevice device;
    TestSession session(device.device());
    const Bookkeeping before = Bookkeeping::Of(session.s);
    EXPECT_EQ(op.call(nullptr, true), E_INVALIDARG);
    EXPECT_EQ(op.call(session.get(), false), E_INVALIDARG);
    session->device = nullptr;
    EXPECT_EQ(op.call(session.get(), false), E_INVALIDARG);  // even without a device
    EXPECT_EQ(op.call(session.get(), true), E_NOINTERFACE);
    EXPECT_TRUE(Bookkeeping::Of(session.s) == before);
    EXPECT_TRUE(device.calls.empty());
    // The short buffers still hold their fill pattern at the full 293 and 287 bytes, so no command
    // was prepared before the checks ended. ASSERT stops at the first changed byte instead of
    // reporting hundreds.
    for (size_t i = 0; i < 293; ++i) ASSERT_EQ(session.shortCommand[i], kGuard);
    for (size_t i = 0; i < 287; ++i) ASSERT_EQ(session.shortResponse[i], kGuard);
  }
}

TEST(DataGroups, ReturnTheCamerasRefusal) {
  for (const GroupOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    ScriptedDevice device;
    // The block itself is valid, with checksum 2E, so the failure can only come from the response
    // code. Code 0x2019 comes back in the low bits of 0xA0002019.
    device.AnswerWith({0x03, 0x01, 0x00, 0x2A, 0x2E}, 0x2019);
    TestSession session(device.device());
    EXPECT_EQ(op.call(session.get(), true), static_cast<HRESULT>(0xA0002019));
    EXPECT_EQ(device.calls.size(), 1u);
  }
}

// A host writes group 1, reads it back and sees what it wrote; the camera keeps the
// fields a later write does not mark.
TEST(DataGroups, Group1WrittenToTheSimulatedCameraReadsBack) {
  camsim::SimCamera camera;
  TestSession session(camera.device());

  const CamDataGrp1 all = WithMask(kGroup1, 0xFFFF);
  ASSERT_EQ(SetCamDataGrp1()(session.get(), &all), S_OK);
  // 0x0A01 has bits 0, 9 and 11 set, which covers a 1-byte field and both 2-byte ones.
  CamDataGrp1 some = WithMask(kGroup1, 0x0A01);  // fields 0, 9 and 11
  some.field0 = 0x99;
  some.field9 = 0x8877;
  some.field11 = 0x6655;
  some.field12 = 0x44;  // not marked: not sent
  ASSERT_EQ(SetCamDataGrp1()(session.get(), &some), S_OK);

  CamDataGrp1 read = Earlier();
  ASSERT_EQ(GetCamDataGrp1()(session.get(), &read), S_OK);
  // The read is expected to return the first write with three fields replaced. Its mask is still
  // 0xFFFF, and field12 is still 0x1E because the 0x44 above was never sent.
  CamDataGrp1 expected = all;
  expected.field0 = 0x99;
  expected.field9 = 0x8877;
  expected.field11 = 0x6655;
  EXPECT_EQ(BytesOf(read), BytesOf(expected));
  // The 30-byte response header and the 22-byte group 1 block.
  EXPECT_EQ(session->lastResponseLength, 30u + 22u);
}

TEST(DataGroups, Groups2And4WrittenToTheSimulatedCameraAreKept) {
  camsim::SimCamera camera;
  TestSession session(camera.device());

  const CamDataGrp2 group2 = WithMask(kGroup2, 0x8001);
  ASSERT_EQ(SetCamDataGrp2()(session.get(), &group2), S_OK);
  // The camera is new, so the fields this write does not mark are expected to be zero in its
  // record.
  CamDataGrp2 expected2 = {};
  expected2.mask = 0x8001;
  expected2.field[0] = 0x30;
  expected2.field[15] = 0x3F;
  EXPECT_EQ(BytesOf(camsim::Group2Record(camera.state.group2)), BytesOf(expected2));

  const CamDataGrp4 group4 = WithMask(kGroup4, 0xC800);
  // 0xC800 sets bit 11, the 6-byte field, together with bits 14 and 15, which have no field. The
  // camera's record is expected to keep all three mask bits.
  ASSERT_EQ(SetCamDataGrp4()(session.get(), &group4), S_OK);
  CamDataGrp4 expected4 = {};
  expected4.mask = 0xC800;
  std::memcpy(expected4.field11, kGroup4.field11, sizeof expected4.field11);
  EXPECT_EQ(BytesOf(camsim::Group4Record(camera.state.group4)), BytesOf(expected4));
}

}  // namespace
