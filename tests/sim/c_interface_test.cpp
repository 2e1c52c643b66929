// The simulated camera through its C interface (camsim.h, the camsim shared library),
// driven through the built libraries as a host drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camsim.h"
#include "testing/sdk.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;

namespace {

using Camera = std::unique_ptr<CamSim, decltype(&camsim_destroy)>;
// The deleter travels with the handle, so the camera is destroyed when the test's scope ends.
// Tests that also open a TestSession declare the camera first: locals are destroyed in reverse
// order, so the session goes before the device it was opened on.
Camera NewCamera() { return Camera(camsim_create(), camsim_destroy); }

TEST(CamSimC, KeepsWhatItIsSent) {
  Camera camera = NewCamera();
  ASSERT_NE(camera, nullptr);
  TestSession session(camsim_device(camera.get()));

  const uint16_t snap = 0xBEEF;
  const CamClockAdj clock = {0xDEADBEEF, 0x1234};
  CamDataGrp1 group1 = {};
  // Each mask has the bits of the fields filled in below it: 0x0201 is bits 0 and 9 for field0 and
  // field9, 0x8000 is bit 15 for field[15], 0x0800 is bit 11 for field11.
  group1.mask = 0x0201;
  group1.field0 = 0x2A;
  group1.field9 = 0x1234;
  CamDataGrp2 group2 = {};
  group2.mask = 0x8000;
  group2.field[15] = 0x77;
  CamDataGrp4 group4 = {};
  group4.mask = 0x0800;
  // Six bytes are copied, which leaves out the literal's terminating zero.
  std::memcpy(group4.field11, "\x01\x02\x03\x04\x05\x06", 6);
  const uint32_t area[2] = {0x00400030, 0x00A00080};
  // One entry with a value and one without: two LONGs make 8 value bytes, and a count of 0 goes
  // with a null pointer. The const_cast is needed because value is a pointer to non-const.
  TagEntry focus[] = {{0x0202, CAM_TAG_LONG, 2, const_cast<uint32_t*>(area)},
                      {0x0204, CAM_TAG_SHORT, 0, nullptr}};
  const TagEntryList focusList = {2, focus};
  FileInfoRecord files[8];
  int32_t count = 0;
  uint8_t* data = nullptr;
  uint32_t length = 0;

  ASSERT_EQ(SnapCommand()(session.get(), &snap), S_OK);
  ASSERT_EQ(SetCamClockAdj()(session.get(), &clock), S_OK);
  ASSERT_EQ(SetCamDataGrp1()(session.get(), &group1), S_OK);
  ASSERT_EQ(SetCamDataGrp2()(session.get(), &group2), S_OK);
  ASSERT_EQ(SetCamDataGrp4()(session.get(), &group4), S_OK);
  ASSERT_EQ(SetCamDataGroupFocus()(session.get(), &focusList), S_OK);
  // The movie record array is optional here: null is passed and the listing must still succeed.
  ASSERT_EQ(GetMovieFileInfo()(session.get(), 0x5A5A, files, 8, &count, nullptr, &data, &length),
            S_OK);

  // Seven calls above, seven exchanges: each operation costs the camera one.
  EXPECT_EQ(camsim_exchanges(camera.get()), 7u);
  EXPECT_EQ(camsim_snap_value(camera.get()), 0xBEEF);
  EXPECT_EQ(camsim_snap_count(camera.get()), 1u);
  CamClockAdj heldClock = {};
  camsim_clock(camera.get(), &heldClock);
  EXPECT_EQ(heldClock.adjust32, 0xDEADBEEFu);
  EXPECT_EQ(heldClock.adjust16, 0x1234);
  EXPECT_EQ(camsim_clock_adjustments(camera.get()), 1u);

  // The held records start uninitialised and are compared over their full size, so the camera has
  // to hand back the zero fields as well as the ones set above.
  CamDataGrp1 held1;
  camsim_group1(camera.get(), &held1);
  EXPECT_EQ(std::memcmp(&held1, &group1, sizeof held1), 0);
  CamDataGrp2 held2;
  camsim_group2(camera.get(), &held2);
  EXPECT_EQ(std::memcmp(&held2, &group2, sizeof held2), 0);
  CamDataGrp4 held4;
  camsim_group4(camera.get(), &held4);
  EXPECT_EQ(std::memcmp(&held4, &group4, sizeof held4), 0);

  // The entry count must be right before entries are fetched by index. The write counter goes up
  // once for the list, not once for each entry.
  ASSERT_EQ(camsim_focus_count(camera.get()), 2u);
  EXPECT_EQ(camsim_focus_writes(camera.get()), 1u);
  TagEntry entry = {};
  // The return value tells whether the index exists: 1 for entries 0 and 1, and 0 for index 2,
  // which is past the end.
  ASSERT_EQ(camsim_focus_entry(camera.get(), 0, &entry), 1);
  EXPECT_EQ(entry.tag, 0x0202);
  EXPECT_EQ(entry.type, CAM_TAG_LONG);
  EXPECT_EQ(entry.count, 2u);
  // Stops the test here on a null value, since the memcmp below would read through it.
  ASSERT_NE(entry.value, nullptr);
  EXPECT_EQ(std::memcmp(entry.value, area, sizeof area), 0);
  ASSERT_EQ(camsim_focus_entry(camera.get(), 1, &entry), 1);
  EXPECT_EQ(entry.tag, 0x0204);
  EXPECT_EQ(entry.count, 0u);
  EXPECT_EQ(entry.value, nullptr);
  // The copy holds what entry 1 gave, so the comparison shows that a refused index leaves the
  // caller's record as it was.
  const TagEntry untouched = entry;
  EXPECT_EQ(camsim_focus_entry(camera.get(), 2, &entry), 0);
  EXPECT_EQ(std::memcmp(&entry, &untouched, sizeof entry), 0);

  EXPECT_EQ(camsim_file_request(camera.get()), 0x5A5Au);
  EXPECT_EQ(camsim_file_listings(camera.get()), 1u);
  EXPECT_EQ(static_cast<uint32_t>(count), camsim_file_count(camera.get()));
}

// With a null camera the void calls do nothing and the getters return zero or null. The calls
// without an expectation pass by returning at all.
TEST(CamSimC, IgnoresANullCamera) {
  camsim_destroy(nullptr);
  EXPECT_EQ(camsim_device(nullptr), nullptr);
  camsim_fault_response_code(nullptr, 0x2019);
  camsim_fault_answer(nullptr, CAMSIM_ANSWER_CUT);
  camsim_clear_faults(nullptr);
  EXPECT_EQ(camsim_exchanges(nullptr), 0u);
  EXPECT_EQ(camsim_snap_value(nullptr), 0);
  EXPECT_EQ(camsim_file_count(nullptr), 0u);
  CamDataGrp1 group;
  // A fill of 0xEE makes a write of zeros visible too; with a zeroed record, a getter that cleared
  // it would go unnoticed.
  std::memset(&group, 0xEE, sizeof group);
  const CamDataGrp1 before = group;
  camsim_group1(nullptr, &group);
  EXPECT_EQ(std::memcmp(&group, &before, sizeof group), 0);
  TagEntry entry;
  EXPECT_EQ(camsim_focus_entry(nullptr, 0, &entry), 0);
}

// Each operation once, through its built library, against `camera`.
struct Call {
  const char* name;
  // Takes the session as an argument, so one Call can be run on a new camera for each fault, or
  // several times on the same one.
  std::function<HRESULT(CamSession*)> run;
};

// Serves both list reads, which share a signature, and gives back the result unchanged so that a
// fault's HRESULT reaches the test.
HRESULT ReadList(PFN_nxl_ConfigAPI read, CamSession* session) {
  TagEntryList list = {};
  const HRESULT hr = read(session, &list);
  // Compares with S_OK and does not use SUCCEEDED, because S_FALSE, which a fault can produce,
  // also counts as success there. The values are freed before the array, as their pointers are
  // stored in it; CoTaskMemFree accepts the null value of an empty entry.
  if (hr == S_OK) {
    for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
    CoTaskMemFree(list.entries);
  }
  return hr;
}

const Call kSnap = {"snap", [](CamSession* s) {
                      const uint16_t v = 1;
                      return SnapCommand()(s, &v);
                    }};
const Call kGroup1Read = {"group 1 read", [](CamSession* s) {
                            CamDataGrp1 g = {};
                            return GetCamDataGrp1()(s, &g);
                          }};
const Call kMovieRead = {"movie group read",
                         [](CamSession* s) { return ReadList(GetCamDataGroupMovie(), s); }};
const Call kConfigRead = {"configuration read",
                          [](CamSession* s) { return ReadList(ConfigAPI(), s); }};
const Call kFileListing = {"file listing", [](CamSession* s) {
                             // Both arrays have 8 elements, matching the one capacity passed in
                             // the call.
                             FileInfoRecord files[8];
                             MovieInfoRecord movies[8];
                             int32_t count = 0;
                             uint8_t* data = nullptr;
                             uint32_t length = 0;
                             return GetMovieFileInfo()(s, 1, files, 8, &count, movies, &data,
                                                       &length);
                           }};

struct FaultCase {
  const char* fault;
  // Run on the new camera after the session is open and before the call, so the fault is met by
  // the tested operation.
  std::function<void(CamSim*)> set;
  Call call;
  HRESULT expected;
};

TEST(CamSimC, FaultSwitchesGiveTheDocumentedResults) {
  const auto cut = [](CamSim* c) { camsim_fault_answer(c, CAMSIM_ANSWER_CUT); };
  const auto badChecksum = [](CamSim* c) { camsim_fault_answer(c, CAMSIM_ANSWER_BAD_CHECKSUM); };
  const auto busy = [](CamSim* c) { camsim_fault_response_code(c, 0x2019); };
  // The cast is needed because 0x8007001F does not fit a signed 32-bit HRESULT as a literal.
  const auto failure = [](CamSim* c) { camsim_fault_escape_result(c, static_cast<HRESULT>(0x8007001F)); };
  const auto sFalse = [](CamSim* c) { camsim_fault_escape_result(c, S_FALSE); };
  // Sets two faults of different kinds before clearing, so an S_OK in the "cleared" rows means
  // that neither of them was left behind.
  const auto cleared = [](CamSim* c) {
    camsim_fault_response_code(c, 0x2019);
    camsim_fault_answer(c, CAMSIM_ANSWER_CUT);
    camsim_clear_faults(c);
  };
  // The same fault gives different results by operation. A cut answer is malformed for the lists
  // and the file listing, a checksum error for group 1, and unnoticed by the snap. A response code
  // is wrapped into the HRESULT, 0x2019 becoming 0xA0002019, while an escape result passes through
  // unchanged.
  const FaultCase cases[] = {
      {"response code", busy, kSnap, CAM_DEVICE_RESULT(0x2019)},
      {"response code", busy, kFileListing, CAM_DEVICE_RESULT(0x2019)},
      {"escape failure", failure, kConfigRead, static_cast<HRESULT>(0x8007001F)},
      {"S_FALSE", sFalse, kMovieRead, S_FALSE},
      {"cut answer", cut, kMovieRead, E_CAM_MALFORMED},
      {"cut answer", cut, kConfigRead, E_CAM_MALFORMED},
      {"cut answer", cut, kFileListing, E_CAM_MALFORMED},
      {"cut answer", cut, kGroup1Read, E_CAM_CHECKSUM},  // the count is not consulted
      {"cut answer", cut, kSnap, S_OK},                  // no read data to cut
      {"bad checksum", badChecksum, kGroup1Read, E_CAM_CHECKSUM},
      {"bad checksum", badChecksum, kMovieRead, E_CAM_CHECKSUM},
      {"bad checksum", badChecksum, kConfigRead, E_CAM_CHECKSUM},
      {"bad checksum", badChecksum, kFileListing, S_OK},  // it carries none
      {"cleared", cleared, kMovieRead, S_OK},
      {"cleared", cleared, kFileListing, S_OK},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ", " + c.call.name);
    // A new camera and session for each row, as a fault stays set until it is cleared and would
    // leak into the next row.
    Camera camera = NewCamera();
    TestSession session(camsim_device(camera.get()));
    c.set(camera.get());
    EXPECT_EQ(c.call.run(session.get()), c.expected);
    EXPECT_TRUE(session.GuardsIntact());
  }
}

TEST(CamSimC, ACutAnswerIsCountedAsCut) {
  Camera camera = NewCamera();
  TestSession session(camsim_device(camera.get()));
  ASSERT_EQ(kConfigRead.run(session.get()), S_OK);
  // Taken before the fault is set, and saved because the next call overwrites lastResponseLength.
  const uint32_t whole = session->lastResponseLength;
  camsim_fault_answer(camera.get(), CAMSIM_ANSWER_CUT);
  EXPECT_EQ(kConfigRead.run(session.get()), E_CAM_MALFORMED);
  // The cut keeps the 30-byte header and half of the read data, rounded down: a whole answer of
  // 131 bytes would be reported as 30 + 101 / 2 = 80.
  EXPECT_EQ(session->lastResponseLength, 30 + (whole - 30) / 2);
  // The cut is still in force, but the reported count replaces its length. 9 is less than the
  // header alone, and the host must still refuse the answer as malformed.
  camsim_fault_reported_count(camera.get(), 9);
  EXPECT_EQ(kConfigRead.run(session.get()), E_CAM_MALFORMED);
  EXPECT_EQ(session->lastResponseLength, 9u);
}

// What a tethering host reads in-process after a snap, by the capture behaviours: the
// events in order, with the command count as their transaction ID.
TEST(CamSimC, CaptureBehavioursShowOnTheInProcessEvents) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> set;
    std::vector<std::pair<uint16_t, uint32_t>> events;  // code, first parameter
  };
  // A new camera holds five files, so the first captured object has handle 6. The duplicate
  // repeats the first handle after all the new ones: with three objects the order is 6, 7, 8, 6,
  // then CaptureComplete (0x400D). In the last row 0 and 5 objects, a duplicate value of 2 and the
  // unknown behaviour 99 each leave the default in place.
  const Case cases[] = {
      {"by default", {}, {{0x4002, 6}, {0x400D, 0}}},
      {"two objects", {{CAMSIM_CAPTURE_OBJECTS, 2}}, {{0x4002, 6}, {0x4002, 7}, {0x400D, 0}}},
      {"a duplicate", {{CAMSIM_CAPTURE_DUPLICATE_ADDED, 1}}, {{0x4002, 6}, {0x4002, 6}, {0x400D, 0}}},
      {"both", {{CAMSIM_CAPTURE_OBJECTS, 3}, {CAMSIM_CAPTURE_DUPLICATE_ADDED, 1}},
       {{0x4002, 6}, {0x4002, 7}, {0x4002, 8}, {0x4002, 6}, {0x400D, 0}}},
      {"out of range: ignored", {{CAMSIM_CAPTURE_OBJECTS, 0}, {CAMSIM_CAPTURE_OBJECTS, 5},
                                 {CAMSIM_CAPTURE_DUPLICATE_ADDED, 2}, {99, 1}},
       {{0x4002, 6}, {0x400D, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera = NewCamera();
    TestSession session(camsim_device(camera.get()));
    for (auto [behaviour, value] : c.set) camsim_capture_behaviour(camera.get(), behaviour, value);
    const uint16_t snap = 1;
    ASSERT_EQ(SnapCommand()(session.get(), &snap), S_OK);
    for (auto [code, param] : c.events) {
      CamEvent e = {};
      ASSERT_EQ(camsim_read_event(camera.get(), &e, 0), S_OK);
      EXPECT_EQ(e.code, code);
      // ObjectAdded (0x4002) carries the handle as its one parameter; CaptureComplete carries
      // none, so its params[0] stays 0.
      EXPECT_EQ(e.numParams, code == 0x4002 ? 1u : 0u);
      EXPECT_EQ(e.params[0], param);
      EXPECT_EQ(e.transactionId, 1u);  // the first command
    }
    // With a timeout of 0 an empty queue answers S_FALSE at once. This shows that the capture
    // raised no events beyond those listed.
    CamEvent none = {};
    EXPECT_EQ(camsim_read_event(camera.get(), &none, 0), S_FALSE);
    EXPECT_EQ(none.code, 0);
    camsim_clear_faults(camera.get());  // back to one object
    ASSERT_EQ(SnapCommand()(session.get(), &snap), S_OK);
    CamEvent e = {};
    // The second read reuses e, and its code decides: after one object it is already
    // CaptureComplete, while a behaviour left over from the case would put another ObjectAdded
    // there.
    ASSERT_EQ(camsim_read_event(camera.get(), &e, 0), S_OK);
    EXPECT_EQ(camsim_read_event(camera.get(), &e, 0), S_OK);
    EXPECT_EQ(e.code, 0x400D);
  }
  CamEvent e;
  EXPECT_EQ(camsim_read_event(nullptr, &e, 0), E_INVALIDARG);
  // The temporary camera lives until the end of the full expression, so the null event pointer is
  // the only bad argument.
  EXPECT_EQ(camsim_read_event(NewCamera().get(), nullptr, 0), E_INVALIDARG);
  camsim_capture_behaviour(nullptr, CAMSIM_CAPTURE_OBJECTS, 2);
}

// The timer's CaptureComplete comes on its own, about every N ms, until cleared; a reader
// waits for it within its timeout.
TEST(CamSimC, CaptureCompleteComesEveryNMilliseconds) {
  Camera camera = NewCamera();
  camsim_capture_behaviour(camera.get(), CAMSIM_CAPTURE_COMPLETE_EVERY_MS, 40);
  CamEvent e = {};
  // Does not wait, so it returns before the first 40 ms have passed.
  EXPECT_EQ(camsim_read_event(camera.get(), &e, 0), S_FALSE);  // none due yet
  for (int i = 0; i < 3; ++i) {
    // The 5000 ms is a generous limit for a slow machine, not a measure of the period. No command
    // was sent, so the transaction ID is 0xFFFFFFFF.
    ASSERT_EQ(camsim_read_event(camera.get(), &e, 5000), S_OK);
    EXPECT_EQ(e.code, 0x400D);
    EXPECT_EQ(e.numParams, 0u);
    EXPECT_EQ(e.transactionId, 0xFFFFFFFFu);
  }
  camsim_clear_faults(camera.get());
  // Clearing stops the timer but leaves events already queued, so they are read out first. The
  // last read then waits 200 ms, five periods of 40 ms, and must find nothing.
  while (camsim_read_event(camera.get(), &e, 0) == S_OK) {  // what was due already
  }
  EXPECT_EQ(camsim_read_event(camera.get(), &e, 200), S_FALSE);
}

}  // namespace
