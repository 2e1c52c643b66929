// A hostile camera: answers whose strings, arrays, values or sizes reach outside what
// arrived, or lie about the object. Each gives its documented result, reads nothing
// outside the answer, allocates nothing at a size the camera named, and changes nothing
// the caller owns.
#include <gtest/gtest.h>

#include "ptp_fixture.h"
#include "tests/support/scripted_device.h"
#include "testing/test_allocator.h"

namespace {

using namespace camptp_test;
using Bytes = std::vector<uint8_t>;

// A braced part is a list of byte values: {0} is one zero byte and {0, 0, 0} is three. Use Zeros
// for a run of a given length.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Low byte first, as PTP sends its numbers: 0x5007 becomes 07 50.
Bytes U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes U32(uint32_t v) { Bytes b; Append(b, v, 4); return b; }
// The parentheses choose the count-and-value constructor; braces would mean a list of two values.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

// An ObjectInfo up to the file name (52 bytes: the fixed fields), then `tail`.
Bytes ObjectInfoWith(const Bytes& tail) { return Cat({U32(0x00010001), Zeros(48), tail}); }
// A DeviceInfo with empty arrays and texts; `operations` in place of its first array.
Bytes DeviceInfoWith(const Bytes& operations, const Bytes& tail = Cat({Zeros(16), {0, 0, 0, 0}})) {
  // Eleven bytes come before the operations: 2 + 6, one for an empty text, and 2. The default tail
  // is four zero counts of 4 bytes and four empty texts, so passing Zeros(16) alone takes away
  // just the texts.
  return Cat({U16(100), Zeros(6), {0}, Zeros(2), operations, tail});
}
// The rest starts at the default value, followed by the current value, the form byte and the
// form's data. The row "a range" reads as default 1, current 2, form 1, then minimum 0, maximum 9
// and step 1.
Bytes DescWith(uint16_t type, const Bytes& rest) { return Cat({U16(0x5007), U16(type), {1}, rest}); }

enum class Call { kDeviceInfo, kObjectInfo, kStorageInfo, kHandles, kDesc, kValue16 };

struct Case {
  const char* name;
  Call call;
  Bytes answer;  // the read data
  HRESULT expected;
};

// The S_OK rows show that the builders make valid answers, so a refusal comes from the one thing a
// row spoils. The wrapping counts are chosen by element size: 2^30 handles of 4 bytes and 2^31
// operations of 2 bytes both come to 2^32, which is 0 in 32 bits and would pass a careless size
// check. In the odd-length string, 3 units need 6 bytes and 5 follow.
const Case kCases[] = {
    // Strings.
    {"a whole name", Call::kObjectInfo, ObjectInfoWith(Cat({PtpString("A.JPG"), {0, 0, 0}})), S_OK},
    {"string count beyond the answer", Call::kObjectInfo, ObjectInfoWith({200, 'A', 0, 0, 0}), E_CAM_MALFORMED},
    {"string count 255 and nothing after it", Call::kObjectInfo, ObjectInfoWith({255}), E_CAM_MALFORMED},
    {"odd-length string", Call::kObjectInfo, ObjectInfoWith({3, 'A', 0, 'B', 0, 0}), E_CAM_MALFORMED},
    {"string without its NUL", Call::kObjectInfo, ObjectInfoWith({2, 'A', 0, 'B', 0, 0, 0, 0}), E_CAM_MALFORMED},
    {"a NUL inside ends the text", Call::kObjectInfo, ObjectInfoWith({3, 'A', 0, 0, 0, 0, 0, 0, 0, 0}), S_OK},
    {"the texts after the name missing", Call::kObjectInfo, ObjectInfoWith(PtpString("A")), E_CAM_MALFORMED},
    {"fixed fields cut short", Call::kObjectInfo, Zeros(51), E_CAM_MALFORMED},
    {"storage texts cut", Call::kStorageInfo, Cat({Zeros(26), {5, 'S', 0}}), E_CAM_MALFORMED},
    // Arrays.
    {"no handles", Call::kHandles, U32(0), S_OK},
    {"handle count 2^32 - 1", Call::kHandles, Cat({U32(0xFFFFFFFF), U32(1), U32(2)}), E_CAM_MALFORMED},
    {"handle count 2^30 (wraps 32-bit size arithmetic)", Call::kHandles, Cat({U32(0x40000000), U32(1)}), E_CAM_MALFORMED},
    {"handle count one beyond", Call::kHandles, Cat({U32(3), U32(1), U32(2)}), E_CAM_MALFORMED},
    {"a device info of empty lists", Call::kDeviceInfo, DeviceInfoWith(U32(0)), S_OK},
    {"operation count 2^32 - 1", Call::kDeviceInfo, DeviceInfoWith(U32(0xFFFFFFFF)), E_CAM_MALFORMED},
    {"operation count 2^31 (wraps 32-bit size arithmetic)", Call::kDeviceInfo, DeviceInfoWith(U32(0x80000000)), E_CAM_MALFORMED},
    {"device info without its texts", Call::kDeviceInfo, DeviceInfoWith(U32(0), Zeros(16)), E_CAM_MALFORMED},
    // Property descriptions and values.
    {"a range", Call::kDesc, DescWith(CAMPTP_TYPE_UINT16, Cat({U16(1), U16(2), {1}, U16(0), U16(9), U16(1)})), S_OK},
    {"a datatype PTP does not define", Call::kDesc, DescWith(0x0011, Cat({U16(1), U16(2), {0}})), E_CAM_MALFORMED},
    {"an array of 128-bit values cut", Call::kDesc, DescWith(0x400A, Cat({U32(1), Zeros(15)})), E_CAM_MALFORMED},
    {"an unknown form", Call::kDesc, DescWith(CAMPTP_TYPE_UINT16, Cat({U16(1), U16(2), {3}})), E_CAM_MALFORMED},
    {"enumeration count beyond", Call::kDesc, DescWith(CAMPTP_TYPE_UINT16, Cat({U16(1), U16(2), {2}, U16(65535), U16(1)})), E_CAM_MALFORMED},
    {"string enumeration of empty texts", Call::kDesc, DescWith(CAMPTP_TYPE_STRING, Cat({{0, 0, 2}, U16(3), {0, 0, 0}})), S_OK},
    {"range missing its step", Call::kDesc, DescWith(CAMPTP_TYPE_UINT16, Cat({U16(1), U16(2), {1}, U16(0), U16(9)})), E_CAM_MALFORMED},
    {"a value one byte short", Call::kValue16, {7}, E_CAM_MALFORMED},
    {"a value", Call::kValue16, U16(7), S_OK},
};

// Calls that allocate their result store it through block; the ObjectInfo and StorageInfo calls
// fill a local record and leave block as it was. Each checks that a refused answer wrote nothing
// to the caller's output.
HRESULT RunCall(Call call, CamSession* s, void** block) {
  switch (call) {
    case Call::kDeviceInfo:
      return camptp_get_device_info(s, reinterpret_cast<CamPtpDeviceInfo**>(block));
    case Call::kObjectInfo: {
      CamPtpObjectInfo info;
      // A recognisable pattern in the record: if the call fails, storageId must still read
      // 0x5A5A5A5A.
      std::memset(&info, 0x5A, sizeof info);
      const HRESULT hr = camptp_get_object_info(s, 1, &info);
      if (hr != S_OK && info.storageId != 0x5A5A5A5A) ADD_FAILURE() << "the record was written";
      return hr;
    }
    case Call::kStorageInfo: {
      CamPtpStorageInfo info;
      std::memset(&info, 0x5A, sizeof info);
      const HRESULT hr = camptp_get_storage_info(s, 1, &info);
      if (hr != S_OK && info.storageType != 0x5A5A) ADD_FAILURE() << "the record was written";
      return hr;
    }
    case Call::kHandles: {
      // An arbitrary mark that a refused answer must leave in place.
      uint32_t count = 77;
      const HRESULT hr = camptp_get_object_handles(s, 1, 0, 0, reinterpret_cast<uint32_t**>(block), &count);
      if (hr != S_OK && count != 77) ADD_FAILURE() << "the count was written";
      return hr;
    }
    case Call::kDesc:
      return camptp_get_property_desc(s, 0x5007, reinterpret_cast<CamPtpPropertyDesc**>(block));
    case Call::kValue16:
      return camptp_get_property_value(s, 0x5007, CAMPTP_TYPE_UINT16, reinterpret_cast<CamPtpValue**>(block));
  }
  // Reached only for a value outside the enumeration. No row expects E_FAIL, so such a call fails
  // the test.
  return E_FAIL;
}

TEST(PtpHostile, AnswersThatReachOutsideWhatArrived) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    camsdk_test::ScriptedDevice device;
    device.AnswerWith(c.answer);
    // The answer fills the long response buffer exactly: a read past it would touch the
    // guard bytes behind it, which the session checks.
    TestSession session(device.device(), {293, 287, 38, static_cast<uint32_t>(30 + c.answer.size())});
    // Comes after the device and session are set up, directly before the call whose allocations
    // are checked.
    camsdk_test_alloc_reset(0);
    const int64_t live = camsdk_test_alloc_live();
    // An address no allocation can return while the device exists, so an untouched output can be
    // told from a null or a new block.
    void* sentinel = &device;
    void* block = sentinel;
    EXPECT_EQ(RunCall(c.call, session.get(), &block), c.expected);
    EXPECT_TRUE(session.GuardsIntact());
    if (c.expected != S_OK) {
      EXPECT_EQ(block, sentinel);
      EXPECT_EQ(camsdk_test_alloc_calls(), 0) << "allocated for a refused answer";
    } else if (block != sentinel && block != nullptr) {
      // Skipped when the call does not use block or succeeds with a null pointer. Without this
      // free the live count below would not return to its starting value.
      camsdk_test_free(block);
    }
    // Holds for refused and accepted answers alike, so an allocation besides the returned block
    // would show here as a leak.
    EXPECT_EQ(camsdk_test_alloc_live(), live);
  }
}

TEST(PtpHostile, TheByteCountTheEscapeReportsBoundsTheAnswer) {
  // A whole ObjectInfo in the buffer, but the escape reports fewer bytes than it holds.
  camsdk_test::ScriptedDevice device;
  device.AnswerWith(ObjectInfoWith(Cat({PtpString("A.JPG"), {0, 0, 0}})));
  // The header, the fixed fields and 5 bytes of the name: its count and two of its six units. The
  // rest is in the buffer, so a decoder that went by the buffer's size would find a valid name and
  // succeed.
  device.reportedCount = 30 + 52 + 5;
  TestSession session(device.device(), Buffers(4096));
  CamPtpObjectInfo info;
  EXPECT_EQ(camptp_get_object_info(session.get(), 1, &info), E_CAM_MALFORMED);
}

TEST(PtpHostile, DecodedTexts) {
  // Units are stored low byte first. The pair D83D DE37 gives 0x10000 + (0x3D << 10) + 0x237 =
  // U+1F637, four bytes in UTF-8. A half without its partner becomes U+FFFD, and the x after the
  // unpaired high half is kept.
  struct Text {
    Bytes units;  // with the NUL
    const char* utf8;
  } cases[] = {
      {{'a', 0, 0, 0}, "a"},
      {{0xE9, 0x00, 0, 0}, "\xC3\xA9"},                                 // é
      {{0xAC, 0x20, 0, 0}, "\xE2\x82\xAC"},                             // €
      {{0x3D, 0xD8, 0x37, 0xDE, 0, 0}, "\xF0\x9F\x98\xB7"},             // a surrogate pair
      {{0x3D, 0xD8, 'x', 0, 0, 0}, "\xEF\xBF\xBDx"},                    // an unpaired high half
      {{0x37, 0xDE, 0, 0}, "\xEF\xBF\xBD"},                             // a lone low half
  };
  for (const Text& c : cases) {
    SCOPED_TRACE(c.utf8);
    camsdk_test::ScriptedDevice device;
    // The count is in 16-bit units and includes the NUL, so the four bytes of the first text give
    // 2. Three empty texts complete the ObjectInfo.
    device.AnswerWith(ObjectInfoWith(Cat({{static_cast<uint8_t>(c.units.size() / 2)}, c.units, {0, 0, 0}})));
    TestSession session(device.device(), Buffers(4096));
    CamPtpObjectInfo info;
    ASSERT_EQ(camptp_get_object_info(session.get(), 1, &info), S_OK);
    EXPECT_STREQ(info.filename, c.utf8);
  }
}

TEST(PtpHostile, TheLongestStringsFitTheRecords) {
  // 254 units of U+FFFF (3 bytes each in UTF-8) in every text.
  Bytes longest{255};
  // With the NUL added below, the text has 255 units, the most its one-byte count can express.
  for (int i = 0; i < 254; ++i) longest.insert(longest.end(), {0xFF, 0xFF});
  longest.insert(longest.end(), {0, 0});
  camsdk_test::ScriptedDevice device;
  // Each text takes 1 + 510 bytes, so the answer is 52 + 4 x 511 = 2096 bytes and fits the
  // 4096-byte buffer.
  device.AnswerWith(ObjectInfoWith(Cat({longest, longest, longest, longest})));
  TestSession session(device.device(), Buffers(4096));
  CamPtpObjectInfo info;
  ASSERT_EQ(camptp_get_object_info(session.get(), 1, &info), S_OK);
  // Keywords is the last of the four texts, so its full 762 bytes also show that the three before
  // it were stepped over correctly.
  EXPECT_EQ(std::strlen(info.keywords), 254u * 3);
}

}  // namespace
