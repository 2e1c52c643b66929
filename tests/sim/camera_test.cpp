// The simulated camera, driven through the built libraries as a host drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "testing/sdk.h"
#include "sim/camera/checksum.h"
#include "sim/camera/sim_camera.h"
#include "tests/support/sum_cases.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;

namespace {

TEST(SimCamera, KeepsTheSnapValueAndTheClockAdjustment) {
  camsim::SimCamera camera;
  TestSession session(camera.device());
  const uint16_t snap = 0xBEEF;
  const CamClockAdj clock = {0xDEADBEEF, 0x1234};
  EXPECT_EQ(SnapCommand()(session.get(), &snap), S_OK);
  EXPECT_EQ(SetCamClockAdj()(session.get(), &clock), S_OK);
  EXPECT_EQ(camera.state.snapValue, 0xBEEF);
  EXPECT_EQ(camera.state.snapCount, 1u);
  EXPECT_EQ(camera.state.clock.adjust32, 0xDEADBEEFu);
  EXPECT_EQ(camera.state.clock.adjust16, 0x1234);
  EXPECT_EQ(session->lastResponseLength, 30u);
  EXPECT_EQ(camera.exchanges, 2u);
}

TEST(SimCamera, SumsAsByteAtATimeAtEveryLengthAndAlignment) {
  camsdk_test::ExpectSumsAsBytes(camsim::Checksum);
}

TEST(SimCamera, RefusesABadBlockAndAnUnknownOperation) {
  camsim::SimCamera camera;
  std::vector<uint8_t> readData;
  camsim::Command command;
  command.opCode = 0x901B;
  command.nextPhase = 4;
  command.data = {0x02, 0x02, 0x01, 0x06};  // checksum off by one
  EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
  command.data = {0x03, 0x02, 0x01, 0x06};  // wrong length byte
  EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
  command.data = {0x02, 0x02, 0x01, 0x05};
  command.nextPhase = 3;  // a snap must be a write
  EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
  command.opCode = 0x9999;
  EXPECT_EQ(camera.Answer(command, readData), camsim::kOperationNotSupported);
  EXPECT_EQ(camera.state.snapCount, 0u);
}

// The camera is written apart from the SDK on purpose; this keeps it answering every
// operation the SDK has (operations.txt), so a new operation is not forgotten there.
TEST(SimCamera, RoutesEveryOperationOfTheList) {
  struct Listed {
    const char* library;
    uint16_t opCode;
  };
  constexpr Listed kListed[] = {
#define CAMSDK_OPERATION(Op, code) {"NEXAL_" #Op, code},
#include "camsdk_operations.inc"
#undef CAMSDK_OPERATION
  };
  for (const Listed& operation : kListed) {
    camsim::SimCamera camera;
    camsim::Command command;
    command.opCode = operation.opCode;
    std::vector<uint8_t> readData;
    for (const uint32_t phase : {3u, 4u}) {  // a read, a write: one of them is wrong
      command.nextPhase = phase;
      EXPECT_NE(camera.Answer(command, readData), camsim::kOperationNotSupported)
          << operation.library << " (0x" << std::hex << operation.opCode
          << ") has no handler in the simulated camera (sim/camera/sim_camera.cpp, kRoutes)";
    }
  }
}

TEST(SimCamera, FaultSwitchesReachTheHost) {
  camsim::SimCamera camera;
  TestSession session(camera.device());
  const uint16_t snap = 1;

  camera.faults.responseCode = 0x2019;
  EXPECT_EQ(SnapCommand()(session.get(), &snap), static_cast<HRESULT>(0xA0002019));

  camera.faults = {};
  camera.faults.escapeResult = static_cast<HRESULT>(0x8007001F);
  camera.faults.reportedCount = 7;
  EXPECT_EQ(SnapCommand()(session.get(), &snap), static_cast<HRESULT>(0x8007001F));
  EXPECT_EQ(session->lastResponseLength, 7u);

  camera.faults = {};
  camera.faults.escapeResult = S_FALSE;
  EXPECT_EQ(SnapCommand()(session.get(), &snap), S_FALSE);

  camera.faults = {};
  EXPECT_EQ(SnapCommand()(session.get(), &snap), S_OK);
}

// The camera's own reading of the escape's command and writing of its answer, against
// bytes written out by hand (not through camsdk.h's offsets, which it checks).
TEST(SimCamera, ReadsTheCommandAndWritesTheAnswerWhereTheEscapeHasThem) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* name;
    Bytes command;
    Bytes answer;
  };
  const Case cases[] = {
      {"GetNumObjects of the JPGs: a response parameter",
       {0x06, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x38, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0},
       {0x01, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"GetStorageIDs: read data after the header",
       {0x04, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0},
       {0x01, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x01, 0x00, 0x01, 0x00}},
      {"the snap command: its data phase after the header",
       {0x1B, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x02, 0x34, 0x12, 0x48},
       {0x01, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"an operation it does not know",
       {0x99, 0x99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0},
       {0x05, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camsim::SimCamera camera;
    auto* device = static_cast<CamEscapeDevice*>(camera.device());
    Bytes in = c.command;
    Bytes out(64, 0xAA);
    uint32_t actual = 0;
    ASSERT_EQ(device->lpVtbl->Escape(device, CAM_ESCAPE_PTP_VENDOR_COMMAND, in.data(),
                                     static_cast<uint32_t>(in.size()), out.data(),
                                     static_cast<uint32_t>(out.size()), &actual),
              S_OK);
    ASSERT_EQ(actual, c.answer.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + actual), c.answer);
    EXPECT_EQ(out[actual], 0xAA);  // nothing written past the answer
  }
  camsim::SimCamera camera;  // the snap's value, read from its block
  auto* device = static_cast<CamEscapeDevice*>(camera.device());
  Bytes snap = cases[2].command, out(30);
  uint32_t actual = 0;
  device->lpVtbl->Escape(device, CAM_ESCAPE_PTP_VENDOR_COMMAND, snap.data(), 42, out.data(), 30, &actual);
  EXPECT_EQ(camera.state.snapValue, 0x1234);
}

// Settings groups reach the SDK's records field by field: a 16-bit field low byte first,
// the 6-byte field as its bytes came.
TEST(SimCamera, HandsOutItsGroupsInTheRecordsByFieldName) {
  camsim::SimCamera camera;
  camera.state.group1.mask = 0x0A01;
  camera.state.group1.SetValue(9, 0x1234);
  camera.state.group1.SetValue(11, 0xBEEF);
  camera.state.group1.SetValue(15, 0x7F);
  const CamDataGrp1 g1 = camsim::Group1Record(camera.state.group1);
  const uint16_t mask = g1.mask, field9 = g1.field9, field11 = g1.field11;  // packed: by value
  EXPECT_EQ(mask, 0x0A01);
  EXPECT_EQ(field9, 0x1234);
  EXPECT_EQ(g1.field10, 0);
  EXPECT_EQ(field11, 0xBEEF);
  EXPECT_EQ(g1.field15, 0x7F);
  EXPECT_EQ(camera.state.group1.bytes()[9], 0x34);  // as the wire has it
  EXPECT_EQ(camera.state.group1.bytes()[10], 0x12);

  const uint8_t six[] = {1, 2, 3, 4, 5, 6};
  std::copy(std::begin(six), std::end(six), camera.state.group4.Field(11).begin());
  camera.state.group4.SetValue(13, 9);
  const CamDataGrp4 g4 = camsim::Group4Record(camera.state.group4);
  EXPECT_TRUE(std::equal(std::begin(six), std::end(six), g4.field11));
  EXPECT_EQ(g4.field13, 9);
  EXPECT_TRUE(camera.state.group4.Field(14).empty());  // past its table
}

// A camera left capturing keeps the same memory: at most kMostObjects objects, the
// oldest captured removed first, each with its ObjectRemoved before the new ObjectAdded.
TEST(SimCamera, KeepsAtMostItsNumberOfObjectsTheOldestCapturedGoingFirst) {
  camsim::SimCamera camera;
  const size_t files = camera.state.files.size();
  const uint64_t start = camera.eventsRaised();
  for (size_t i = files; i < camsim::SimCamera::kMostObjects; ++i) camera.Capture();
  EXPECT_EQ(camera.eventsRaised() - start, 2 * (camsim::SimCamera::kMostObjects - files));  // none removed
  EXPECT_EQ(camera.state.captured.front().handle, files + 1);

  const uint64_t seen = camera.eventsRaised();
  camera.faults.capture.objects = 2;
  const uint32_t first = camera.Capture();
  std::vector<camsim::SimEvent> events;
  camera.EventsAfter(seen, events);
  const std::vector<std::pair<uint16_t, uint32_t>> expected = {
      {0x4003, 6}, {0x4003, 7}, {0x4002, first}, {0x4002, first + 1}, {0x400D, 0}};
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].code, expected[i].first);
    EXPECT_EQ(events[i].params[0], expected[i].second);
  }
  EXPECT_EQ(camera.state.files.size() + camera.state.captured.size(), camsim::SimCamera::kMostObjects);
  EXPECT_EQ(camera.state.files.size(), files);  // the files stay
  EXPECT_EQ(camera.state.captured.front().handle, 8u);

  camsim::Command info;
  info.opCode = 0x1008;  // GetObjectInfo of a removed object
  info.nextPhase = 3;
  info.numParams = 1;
  info.params[0] = 6;
  std::vector<uint8_t> readData;
  EXPECT_EQ(camera.Answer(info, readData), camsim::kInvalidObjectHandle);
  info.params[0] = 8;
  EXPECT_EQ(camera.Answer(info, readData), camsim::kOk);
}

}  // namespace
