// The simulated camera, driven through the built libraries as a host drives it.
#include <gtest/gtest.h>

#include "sdk.h"
#include "sim/camera/checksum.h"
#include "sim/camera/sim_camera.h"
#include "sum_cases.h"
#include "test_session.h"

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

}  // namespace
