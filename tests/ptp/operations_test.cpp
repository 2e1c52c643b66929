// The standard operations against the simulated camera in-process: what each returns,
// what it leaves alone when it fails, and that every block it hands out is one block.
#include <gtest/gtest.h>

#include <set>

#include "ptp_fixture.h"
#include "testing/test_allocator.h"

namespace {

using namespace camptp_test;

// Each test builds its own camera with a session over it, calls operations through s(), and then
// compares two ends: what came back to the caller, and what the simulated camera recorded in its
// last command, its exchange count or its event log. A refusal is judged the same way, by its code
// and by outputs that still hold the marker put in them beforehand. The records and lists the
// operations hand out belong to the test, which frees them with CoTaskMemFree or, when allocations
// are being counted, through the test allocator.
struct Camera {
  camsim::SimCamera camera;
  // Must stay declared after camera: members are built in order and destroyed in reverse, so the
  // session takes its device from a camera that exists and is gone before that camera is.
  TestSession session{camera.device(), Buffers()};
  CamSession* s() { return session.get(); }
};

TEST(PtpDevice, DeviceInfoListsWhatTheCameraAnswers) {
  Camera c;
  CamPtpDeviceInfo* info = nullptr;
  ASSERT_EQ(camptp_get_device_info(c.s(), &info), S_OK);
  EXPECT_EQ(info->standardVersion, 100);
  EXPECT_STREQ(info->manufacturer, "camsdk");
  EXPECT_STREQ(info->model, "SIMCAM-1");
  EXPECT_STREQ(info->deviceVersion, "0.0.0.4");
  EXPECT_STREQ(info->serialNumber, "20240117");
  EXPECT_STREQ(info->vendorExtensionDesc, "");
  // Every operation listed is answered (the session's own aside), and every one the
  // camera answers is listed: the ten vendor operations and the standard ones.
  std::set<uint16_t> listed(info->operations, info->operations + info->operationCount);
  for (uint16_t code : camsim::SimCamera::OperationCodes()) EXPECT_TRUE(listed.count(code)) << code;
  EXPECT_EQ(listed.size(), camsim::SimCamera::OperationCodes().size() + 2);  // Open/CloseSession
  EXPECT_TRUE(camptp_supports_operation(info, CAMPTP_OP_GET_PARTIAL_OBJECT));
  EXPECT_TRUE(camptp_supports_operation(info, 0x901B));
  EXPECT_FALSE(camptp_supports_operation(info, 0x9999));
  EXPECT_FALSE(camptp_supports_operation(nullptr, CAMPTP_OP_GET_OBJECT));
  EXPECT_EQ(std::vector<uint16_t>(info->events, info->events + info->eventCount),
            (std::vector<uint16_t>{0x4002, 0x4003, 0x400D, 0xC001}));
  EXPECT_EQ(info->propertyCount, c.camera.state.properties.size());
  EXPECT_EQ(info->captureFormatCount, 1u);
  EXPECT_EQ(info->imageFormatCount, 3u);
  // One block: everything it points at lies inside it.
  const auto* begin = reinterpret_cast<const uint8_t*>(info);
  for (const void* p : {static_cast<const void*>(info->model), static_cast<const void*>(info->operations),
                        static_cast<const void*>(info->imageFormats)})
    EXPECT_GT(static_cast<const uint8_t*>(p), begin);
  CoTaskMemFree(info);
}

TEST(PtpDevice, TheCommandIsTheEscapesLayout) {
  Camera c;
  uint32_t count = 0;
  ASSERT_EQ(camptp_get_num_objects(c.s(), CAMPTP_ALL_STORAGES, 0x300D, 0, &count), S_OK);
  const camsim::Command& sent = c.camera.lastCommand;
  EXPECT_EQ(sent.opCode, CAMPTP_OP_GET_NUM_OBJECTS);
  // All three parameters count although the last, the parent, is 0: trailing zeros are not trimmed
  // from the command.
  EXPECT_EQ(sent.numParams, 3u);
  EXPECT_EQ(sent.params[0], CAMPTP_ALL_STORAGES);
  EXPECT_EQ(sent.params[1], 0x300Du);
  EXPECT_EQ(sent.nextPhase, 5u);  // no data phase
  EXPECT_EQ(count, 2u);           // the two movies, from the response's first parameter
  // A command without a data phase goes through the long pair. Setting a property, which carries
  // data, shows 0 here.
  EXPECT_EQ(c.s()->longPairInUse, 1u);
  // 38 bytes is the whole long command buffer that Buffers() provides. A buffer one byte smaller
  // is refused, as a later test shows.
  EXPECT_EQ(c.s()->lastCommandLength, 38u);
  EXPECT_EQ(c.s()->exchangeStarted, 1u);
  EXPECT_TRUE(c.session.GuardsIntact());
}

TEST(PtpObjects, StoragesAndObjects) {
  Camera c;
  uint32_t* ids = nullptr;
  uint32_t idCount = 0;
  ASSERT_EQ(camptp_get_storage_ids(c.s(), &ids, &idCount), S_OK);
  // An assertion, not an expectation, because ids[0] is read from here on.
  ASSERT_EQ(idCount, 1u);
  CamPtpStorageInfo storage;
  ASSERT_EQ(camptp_get_storage_info(c.s(), ids[0], &storage), S_OK);
  EXPECT_STREQ(storage.description, "SD card");
  EXPECT_STREQ(storage.volumeLabel, "CAMSIM");
  EXPECT_EQ(storage.maxCapacity, 64ull << 30);
  EXPECT_LT(storage.freeSpaceInBytes, storage.maxCapacity);

  uint32_t* handles = nullptr;
  uint32_t count = 0, number = 0;
  ASSERT_EQ(camptp_get_object_handles(c.s(), ids[0], CAMPTP_ANY_FORMAT, 0, &handles, &count), S_OK);
  ASSERT_EQ(camptp_get_num_objects(c.s(), ids[0], CAMPTP_ANY_FORMAT, 0, &number), S_OK);
  const auto& files = c.camera.state.files;
  // Has to stop the test on a mismatch: the loop below uses one index for both handles and files,
  // so it relies on equal lengths and on the camera listing its handles in the order of its files.
  ASSERT_EQ(count, files.size());
  EXPECT_EQ(number, count);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    CamPtpObjectInfo info;
    ASSERT_EQ(camptp_get_object_info(c.s(), handles[i], &info), S_OK);
    EXPECT_EQ(info.storageId, ids[0]);
    EXPECT_EQ(info.compressedSize, files[i].value64);
    EXPECT_EQ(info.filename, files[i].name);
    EXPECT_EQ(info.captureDate, files[i].captureDate);
    // The tag picks the format and anything unknown falls to the last code: "MOV" fails the first
    // comparison, matches the second and gives 0x300D, the format by which the two movies are
    // counted elsewhere.
    EXPECT_EQ(info.objectFormat, files[i].typeTag == "JPG" ? 0x3801 : files[i].typeTag == "MOV" ? 0x300D : 0x3000);
    EXPECT_EQ(info.thumbCompressedSize, camsim::kThumbSize);
  }
  // The same variable is an output again below, so the first list has to go before its address is
  // overwritten.
  CoTaskMemFree(handles);
  CoTaskMemFree(ids);

  // A parent that is no association holds nothing; a storage that is not there is refused.
  ASSERT_EQ(camptp_get_object_handles(c.s(), CAMPTP_ALL_STORAGES, 0, 5, &handles, &count), S_OK);
  EXPECT_EQ(count, 0u);
  // An empty list is a success with a null pointer, so there is no block to free. The variable
  // held the freed address before the call, which makes null proof that the output was written.
  EXPECT_EQ(handles, nullptr);
}

TEST(PtpObjects, RefusalsLeaveTheRecordsAsTheyWere) {
  Camera c;
  CamPtpObjectInfo info;
  // A zeroed record would hide a call that clears its output before it fails; with 0x5A in the
  // bytes such a write shows.
  std::memset(&info, 0x5A, sizeof info);
  const CamPtpObjectInfo before = info;
  EXPECT_EQ(camptp_get_object_info(c.s(), 77, &info), CAM_DEVICE_RESULT(0x2009));
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
  CamPtpStorageInfo storage;
  std::memset(&storage, 0x5A, sizeof storage);
  EXPECT_EQ(camptp_get_storage_info(c.s(), 2, &storage), CAM_DEVICE_RESULT(0x2008));
  // The field is 16 bits wide, so two untouched fill bytes read as 0x5A5A.
  EXPECT_EQ(storage.storageType, 0x5A5A);
  // The record's address serves as a recognisable non-null marker. It is compared afterwards, not
  // read through as a list and not freed.
  uint32_t* handles = reinterpret_cast<uint32_t*>(&info);
  uint32_t count = 99;
  EXPECT_EQ(camptp_get_object_handles(c.s(), 2, 0, 0, &handles, &count), CAM_DEVICE_RESULT(0x2008));
  EXPECT_EQ(handles, reinterpret_cast<uint32_t*>(&info));
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(camptp_delete_object(c.s(), 77), CAM_DEVICE_RESULT(0x2009));
  // The refusal comes from the format: the capture test passes 0 for both arguments and succeeds.
  EXPECT_EQ(camptp_initiate_capture(c.s(), 0, 0x300D), CAM_DEVICE_RESULT(0x2014));
}

TEST(PtpObjects, ThumbnailsAreTheCamerasBytes) {
  Camera c;
  uint8_t* thumb = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(camptp_get_thumb(c.s(), 2, &thumb, &size), S_OK);
  ASSERT_EQ(size, camsim::kThumbSize);
  uint32_t wrong = 0;
  // The top bit in the handle gives thumbnails contents of their own: object 2's thumbnail follows
  // the rule for 0x80000002, so sending the object's bytes instead would be noticed. Mismatches
  // are summed so that a bad thumbnail reports one failure, not one for each byte.
  for (uint32_t i = 0; i < size; ++i) wrong += thumb[i] != ExpectedByte(2 | 0x80000000u, i);
  EXPECT_EQ(wrong, 0u);
  CoTaskMemFree(thumb);
}

TEST(PtpCapture, CaptureAddsAnObjectAndRaisesItsEvents) {
  Camera c;
  // Taken before the capture as a cursor: EventsAfter then leaves out whatever was raised earlier,
  // and the count of two belongs to this capture.
  const uint64_t before = c.camera.eventsRaised();
  ASSERT_EQ(camptp_initiate_capture(c.s(), 0, 0), S_OK);
  std::vector<camsim::SimEvent> events;
  c.camera.EventsAfter(before, events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, CAMPTP_EVENT_OBJECT_ADDED);
  ASSERT_EQ(events[0].numParams, 1u);
  EXPECT_EQ(events[1].code, CAMPTP_EVENT_CAPTURE_COMPLETE);
  // The new object's handle is known from the event alone, because the capture call returns just a
  // result. The parameter count is asserted first so that this reads a parameter that was sent.
  const uint32_t added = events[0].params[0];

  CamPtpObjectInfo info;
  ASSERT_EQ(camptp_get_object_info(c.s(), added, &info), S_OK);
  EXPECT_EQ(info.objectFormat, 0x3801);
  EXPECT_STREQ(info.filename, "CAM_0006.JPG");
  uint32_t count = 0;
  ASSERT_EQ(camptp_get_num_objects(c.s(), CAMPTP_ALL_STORAGES, 0, 0, &count), S_OK);
  // Five objects from the start plus the new one. A format of 0 counts every kind, where 0x300D
  // counted the movies.
  EXPECT_EQ(count, 6u);

  ASSERT_EQ(camptp_delete_object(c.s(), added), S_OK);
  EXPECT_EQ(camptp_get_object_info(c.s(), added, &info), CAM_DEVICE_RESULT(0x2009));
  // Deleting twice is refused like an unknown handle, so a caller can tell that the second call
  // removed nothing.
  EXPECT_EQ(camptp_delete_object(c.s(), added), CAM_DEVICE_RESULT(0x2009));
}

TEST(PtpCapture, TheCameraKeepsItsLatestEventsForEachHost) {
  camsim::SimCamera camera;
  const uint64_t early = camera.eventsRaised();
  // Each capture raises two events, 200 * 2 = 400. The number must stay above kEventLog, or the
  // log would drop nothing and the size check below would fail.
  for (int i = 0; i < 200; ++i) camera.Capture();  // 400 events
  std::vector<camsim::SimEvent> events;
  const uint64_t seen = camera.EventsAfter(early, events);
  EXPECT_EQ(events.size(), camsim::SimCamera::kEventLog);  // the oldest went
  EXPECT_EQ(events.back().code, CAMPTP_EVENT_CAPTURE_COMPLETE);
  events.clear();
  camera.Capture();
  // The cursor counts events raised, not places in the log, so it goes up by exactly two even
  // though older entries have been dropped.
  EXPECT_EQ(camera.EventsAfter(seen, events), seen + 2);
  ASSERT_EQ(events.size(), 2u);  // a host that kept up gets only the new ones
}

// --- Properties ----------------------------------------------------------------------

struct PropertyCase {
  uint16_t code;
  uint16_t dataType;
  uint8_t form;
  bool writable;
  int64_t current;      // for integers
  const char* text;     // for strings
  uint16_t valueCount;  // of an enumeration
};

// A row with text is checked as a string and its current is ignored; a null text selects the
// integer check. Rows whose form is not an enumeration expect a valueCount of 0.
constexpr PropertyCase kProperties[] = {
    {0x5001, CAMPTP_TYPE_UINT8, CAMPTP_FORM_RANGE, false, 87, nullptr, 0},
    {0x5003, CAMPTP_TYPE_STRING, CAMPTP_FORM_ENUMERATION, true, 0, "6000x4000", 3},
    {0x5005, CAMPTP_TYPE_UINT16, CAMPTP_FORM_ENUMERATION, true, 2, nullptr, 4},
    {0x5007, CAMPTP_TYPE_UINT16, CAMPTP_FORM_ENUMERATION, true, 560, nullptr, 5},
    {0x500D, CAMPTP_TYPE_UINT32, CAMPTP_FORM_ENUMERATION, true, 80, nullptr, 5},
    {0x500F, CAMPTP_TYPE_UINT16, CAMPTP_FORM_ENUMERATION, true, 400, nullptr, 6},
    {0x5010, CAMPTP_TYPE_INT16, CAMPTP_FORM_RANGE, true, 0, nullptr, 0},
    {0x5011, CAMPTP_TYPE_STRING, CAMPTP_FORM_NONE, true, 0, "20240117T101500", 0},
};

TEST(PtpProperties, DescriptionsDecodeByDatatype) {
  Camera c;
  for (const PropertyCase& p : kProperties) {
    SCOPED_TRACE(p.code);
    CamPtpPropertyDesc* desc = nullptr;
    ASSERT_EQ(camptp_get_property_desc(c.s(), p.code, &desc), S_OK);
    EXPECT_EQ(desc->propertyCode, p.code);
    EXPECT_EQ(desc->dataType, p.dataType);
    EXPECT_EQ(desc->form, p.form);
    EXPECT_EQ(desc->writable, p.writable ? 1 : 0);
    EXPECT_EQ(desc->current.dataType, p.dataType);
    if (p.text) {
      EXPECT_STREQ(static_cast<const char*>(desc->current.data), p.text);
      // For a string, count is the length without the NUL: "6000x4000" gives 9. An integer has a
      // count of 1.
      EXPECT_EQ(desc->current.count, std::strlen(p.text));
    } else {
      // signedValue is filled for unsigned datatypes too, so one field serves all the integer
      // rows: the UINT16 560 reads as 560 here.
      EXPECT_EQ(desc->current.signedValue, p.current);
      EXPECT_EQ(desc->current.count, 1u);
    }
    EXPECT_EQ(desc->valueCount, p.valueCount);
    CoTaskMemFree(desc);
  }
  // A signed range: the exposure bias runs from -3000 to 3000 in steps of 500.
  CamPtpPropertyDesc* bias = nullptr;
  ASSERT_EQ(camptp_get_property_desc(c.s(), 0x5010, &bias), S_OK);
  EXPECT_EQ(bias->rangeMin.signedValue, -3000);
  // The value is sign-extended to 64 bits before it is stored as unsigned: -3000 becomes
  // 18446744073709548616, not the 16-bit 62536.
  EXPECT_EQ(bias->rangeMin.unsignedValue, static_cast<uint64_t>(-3000));
  // data points at the value in its own width, so it must be read through a type that matches
  // dataType, here two bytes.
  EXPECT_EQ(*static_cast<const int16_t*>(bias->rangeMin.data), -3000);
  EXPECT_EQ(bias->rangeMax.signedValue, 3000);
  EXPECT_EQ(bias->rangeStep.signedValue, 500);
  CoTaskMemFree(bias);
  CamPtpPropertyDesc* sizes = nullptr;
  ASSERT_EQ(camptp_get_property_desc(c.s(), 0x5003, &sizes), S_OK);
  // The last of the three values, so the strings before it, each with its own length, must have
  // been stepped over correctly.
  EXPECT_STREQ(static_cast<const char*>(sizes->values[2].data), "3008x2000");
  CoTaskMemFree(sizes);
  CamPtpPropertyDesc* untouched = sizes;
  EXPECT_EQ(camptp_get_property_desc(c.s(), 0x5099, &untouched), CAM_DEVICE_RESULT(0x200A));
  EXPECT_EQ(untouched, sizes);
}

TEST(PtpProperties, ValuesSetAndReadBack) {
  Camera c;
  struct Case {
    uint16_t code;
    CamPtpValue value;
    HRESULT expected;
  };
  // The rows run in order on one camera, so a value that was set stays for the rows after it. For
  // the step rule, -1500 lies three steps of 500 above -3000 and is taken, while -1499 falls
  // between steps and is refused.
  const Case cases[] = {
      {0x5007, {CAMPTP_TYPE_UINT16, 0, 1, 0, 800, nullptr}, S_OK},
      {0x5010, {CAMPTP_TYPE_INT16, 0, 1, -1500, 0, nullptr}, S_OK},
      {0x5003, {CAMPTP_TYPE_STRING, 0, 0, 0, 0, "4000x2664"}, S_OK},
      {0x5011, {CAMPTP_TYPE_STRING, 0, 0, 0, 0, "20251224T180000"}, S_OK},
      {0x5007, {CAMPTP_TYPE_UINT16, 0, 1, 0, 123, nullptr}, CAM_DEVICE_RESULT(0x201C)},  // not offered
      {0x5010, {CAMPTP_TYPE_INT16, 0, 1, -1499, 0, nullptr}, CAM_DEVICE_RESULT(0x201C)}, // off the step
      {0x5007, {CAMPTP_TYPE_UINT32, 0, 1, 0, 800, nullptr}, CAM_DEVICE_RESULT(0x201C)},  // wrong size
      {0x5001, {CAMPTP_TYPE_UINT8, 0, 1, 0, 50, nullptr}, CAM_DEVICE_RESULT(0x200F)},    // read-only
      {0x5007, {0x0011, 0, 1, 0, 800, nullptr}, E_INVALIDARG},                           // no such type
      {0x5003, {CAMPTP_TYPE_STRING, 0, 0, 0, 0, nullptr}, E_INVALIDARG},                 // no text
      {0x5003, {CAMPTP_TYPE_STRING, 0, 0, 0, 0, "\xC3("}, E_INVALIDARG},                 // not UTF-8
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code << " " << k.value.unsignedValue);
    const uint32_t exchanges = c.camera.exchanges;
    EXPECT_EQ(camptp_set_property_value(c.s(), k.code, &k.value), k.expected);
    // Separates the two kinds of refusal: E_INVALIDARG is decided before sending, while a device
    // result needs an exchange with the camera.
    if (k.expected == E_INVALIDARG) {
      EXPECT_EQ(c.camera.exchanges, exchanges);  // nothing sent
    }
    if (k.expected != S_OK) continue;
    CamPtpValue* back = nullptr;
    ASSERT_EQ(camptp_get_property_value(c.s(), k.code, k.value.dataType, &back), S_OK);
    // An integer row fills either signedValue or unsignedValue and leaves the other 0, so their
    // sum is the value that was set: -1500 + 0, or 0 + 800.
    if (k.value.dataType == CAMPTP_TYPE_STRING)
      EXPECT_STREQ(static_cast<const char*>(back->data), static_cast<const char*>(k.value.data));
    else
      EXPECT_EQ(back->signedValue, k.value.signedValue + static_cast<int64_t>(k.value.unsignedValue));
    CoTaskMemFree(back);
  }
  // A string as PTP sends it: count with NUL, UTF-16LE units, NUL (the camera has no such
  // property: what was sent is what counts).
  const CamPtpValue text = {CAMPTP_TYPE_STRING, 0, 0, 0, 0, "\xC3\xA9t\xC3\xA9"};  // "été"
  EXPECT_EQ(camptp_set_property_value(c.s(), 0x5099, &text), CAM_DEVICE_RESULT(0x200A));
  // Five UTF-8 bytes become three units, because each C3 A9 pair is the single unit 00E9. With the
  // NUL the count is 4, followed by 4 * 2 bytes, low byte first.
  EXPECT_EQ(c.camera.lastCommand.data,
            (std::vector<uint8_t>{4, 0xE9, 0, 't', 0, 0xE9, 0, 0, 0}));
}

TEST(PtpProperties, IntegersOfEverySizeAndArraysEncode) {
  // Each datatype's encoding, as the short pair's data phase carries it (the camera
  // refuses the property; the bytes sent are what is checked).
  Camera c;
  // A 128-bit value is passed through data. The INT128 row has no data and widens signedValue
  // instead, so -1 fills all sixteen bytes with FF.
  const uint8_t bytes128[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // On the wire an array is a four-byte count and then its elements, low byte first: 3, 0, 0, 0,
  // then 2, 1 for 0x0102, ten bytes in all. An empty string is the single byte 0, without a NUL.
  const uint16_t array[3] = {0x0102, 0x0304, 0x0506};
  struct Case {
    CamPtpValue value;
    std::vector<uint8_t> sent;
  } cases[] = {
      {{CAMPTP_TYPE_INT8, 0, 1, -2, 0, nullptr}, {0xFE}},
      {{CAMPTP_TYPE_UINT32, 0, 1, 0, 0x01020304, nullptr}, {4, 3, 2, 1}},
      {{CAMPTP_TYPE_INT64, 0, 1, -1, 0, nullptr}, std::vector<uint8_t>(8, 0xFF)},
      {{CAMPTP_TYPE_INT128, 0, 1, -1, 0, nullptr}, std::vector<uint8_t>(16, 0xFF)},
      {{CAMPTP_TYPE_UINT128, 0, 1, 0, 0, bytes128}, std::vector<uint8_t>(bytes128, bytes128 + 16)},
      {{CAMPTP_TYPE_ARRAY | CAMPTP_TYPE_UINT16, 0, 3, 0, 0, array}, {3, 0, 0, 0, 2, 1, 4, 3, 6, 5}},
      {{CAMPTP_TYPE_STRING, 0, 0, 0, 0, ""}, {0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value.dataType);
    EXPECT_EQ(camptp_set_property_value(c.s(), 0x5099, &k.value), CAM_DEVICE_RESULT(0x200A));
    EXPECT_EQ(c.camera.lastCommand.data, k.sent);
    // Phase 4 announces data to follow, where a command without data sends 5.
    EXPECT_EQ(c.camera.lastCommand.nextPhase, 4u);
    EXPECT_EQ(c.s()->longPairInUse, 0u);
  }
  // A value longer than the short command buffer holds is refused before it is sent.
  std::vector<uint8_t> big(300);
  const CamPtpValue tooLong = {CAMPTP_TYPE_ARRAY | CAMPTP_TYPE_UINT8, 0, 300, 0, 0, big.data()};
  EXPECT_EQ(camptp_set_property_value(c.s(), 0x5099, &tooLong), E_INVALIDARG);
}

// --- Arguments, buffers and memory ---------------------------------------------------

TEST(PtpArguments, CheckedBeforeAnythingIsSent) {
  Camera c;
  CamPtpDeviceInfo* info = nullptr;
  uint32_t* list = nullptr;
  uint32_t count = 0;
  CamPtpObjectInfo object;
  // The calls run while the array is being filled, so the exchange count after the loop covers all
  // of them at once.
  const HRESULT results[] = {
      camptp_get_device_info(nullptr, &info),
      camptp_get_device_info(c.s(), nullptr),
      camptp_get_storage_ids(c.s(), &list, nullptr),
      camptp_get_object_handles(c.s(), 0, 0, 0, nullptr, &count),
      camptp_get_object_info(c.s(), 1, nullptr),
      camptp_get_num_objects(c.s(), 0, 0, 0, nullptr),
      camptp_download(c.s(), 1, 0, nullptr, nullptr, nullptr),
      camptp_download_to_directory(c.s(), 1, nullptr, 0, 0, nullptr, nullptr, nullptr, 0),
      camptp_set_property_value(c.s(), 0x5007, nullptr),
      camptp_get_property_value(c.s(), 0x5007, 0x0011, reinterpret_cast<CamPtpValue**>(&info)),
  };
  for (HRESULT hr : results) EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(c.camera.exchanges, 0u);
  // Done last because it disables the session for the rest of the test. The arguments below are
  // valid, so the missing device is what gets refused.
  c.s()->device = nullptr;
  EXPECT_EQ(camptp_get_object_info(c.s(), 1, &object), E_NOINTERFACE);
  EXPECT_EQ(camptp_initiate_capture(c.s(), 0, 0), E_NOINTERFACE);
}

TEST(PtpArguments, APairThatCannotHoldTheCommandIsRefused) {
  Camera c;
  CamPtpObjectInfo info;
  c.s()->longCommandSize = 37;
  EXPECT_EQ(camptp_get_object_info(c.s(), 1, &info), E_FAIL);
  // Put back first, so that the response buffer is the sole reason for the next refusal.
  c.s()->longCommandSize = 38;
  c.s()->longResponseSize = 29;
  EXPECT_EQ(camptp_get_object_info(c.s(), 1, &info), E_FAIL);
  // Setting a property sends its value through the short pair, so that pair is tested by taking
  // its command buffer away.
  c.s()->shortCommand = nullptr;
  const CamPtpValue v = {CAMPTP_TYPE_UINT16, 0, 1, 0, 800, nullptr};
  EXPECT_EQ(camptp_set_property_value(c.s(), 0x5007, &v), E_FAIL);
  EXPECT_EQ(c.camera.exchanges, 0u);
}

TEST(PtpArguments, EscapeFailuresAndOtherSuccessCodesComeBackAsTheyAre) {
  Camera c;
  CamPtpDeviceInfo* info = nullptr;
  c.camera.faults.escapeResult = static_cast<HRESULT>(0x8007001F);
  EXPECT_EQ(camptp_get_device_info(c.s(), &info), static_cast<HRESULT>(0x8007001F));
  // S_FALSE passes a SUCCEEDED check, yet the answer must not be decoded: anything but S_OK is
  // handed back and the output stays null.
  c.camera.faults.escapeResult = S_FALSE;
  EXPECT_EQ(camptp_get_device_info(c.s(), &info), S_FALSE);
  EXPECT_EQ(info, nullptr);
  // Clears the escape's result, so that the next call gets through and fails by the camera's
  // response code alone.
  c.camera.faults = {};
  c.camera.faults.responseCode = 0x2019;
  EXPECT_EQ(camptp_get_device_info(c.s(), &info), CAM_DEVICE_RESULT(0x2019));
  EXPECT_EQ(info, nullptr);
}

// Every allocation of a call fails in turn: the call returns E_OUTOFMEMORY, its outputs
// are as they were, and nothing is held.
TEST(PtpMemory, EveryFailedAllocationLeavesNothing) {
  Camera c;
  struct Call {
    const char* name;
    std::function<HRESULT(void** out)> run;
  } calls[] = {
      {"device info", [&](void** out) { return camptp_get_device_info(c.s(), reinterpret_cast<CamPtpDeviceInfo**>(out)); }},
      {"handles", [&](void** out) {
         uint32_t n = 0;
         return camptp_get_object_handles(c.s(), CAMPTP_ALL_STORAGES, 0, 0, reinterpret_cast<uint32_t**>(out), &n);
       }},
      {"thumb", [&](void** out) {
         uint32_t n = 0;
         return camptp_get_thumb(c.s(), 1, reinterpret_cast<uint8_t**>(out), &n);
       }},
      {"enumeration", [&](void** out) { return camptp_get_property_desc(c.s(), 0x5003, reinterpret_cast<CamPtpPropertyDesc**>(out)); }},
      {"value", [&](void** out) { return camptp_get_property_value(c.s(), 0x5011, CAMPTP_TYPE_STRING, reinterpret_cast<CamPtpValue**>(out)); }},
      {"set", [&](void**) {
         const CamPtpValue v = {CAMPTP_TYPE_UINT16, 0, 1, 0, 800, nullptr};
         return camptp_set_property_value(c.s(), 0x5007, &v);
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    // A trial run with no failure set counts the call's allocations. If it makes three, the loop
    // then runs the call three more times, failing the first, the second and the third. This needs
    // a call that allocates the same way each time.
    camsdk_test_alloc_reset(0);
    void* out = nullptr;
    ASSERT_EQ(call.run(&out), S_OK);
    const int64_t allocations = camsdk_test_alloc_calls();
    ASSERT_GT(allocations, 0);
    // Goes back through the test allocator, which keeps the live count that is compared below.
    if (out) camsdk_test_free(out);
    for (int64_t failAt = 1; failAt <= allocations; ++failAt) {
      camsdk_test_alloc_reset(failAt);
      // Read just before the call, so blocks the camera and session already hold cancel out of the
      // comparison.
      const int64_t live = camsdk_test_alloc_live();
      // The variable's own address is a non-null marker that no allocation can return, so any
      // write to the output shows.
      void* untouched = &out;
      EXPECT_EQ(call.run(&untouched), E_OUTOFMEMORY);
      EXPECT_EQ(untouched, &out);
      EXPECT_EQ(camsdk_test_alloc_live(), live);
    }
  }
  // The failure setting outlives the loop, so it is switched off before other tests allocate.
  camsdk_test_alloc_reset(0);
}

}  // namespace
