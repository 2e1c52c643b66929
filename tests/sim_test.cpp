// The simulated camera, driven through the built libraries as a host drives it.
#include <gtest/gtest.h>

#include "sdk.h"
#include "sim_camera.h"
#include "test_session.h"

using namespace camsdk_test;

namespace {

// Each write must be stored as sent and cost one exchange. Neither brings back read data, so the
// recorded response is 30 bytes.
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

// Calls Answer directly with damaged commands. The sound block is length 2, two data bytes and
// their checksum, 2 + 2 + 1 = 5.
TEST(SimCamera, RefusesABadBlockAndAnUnknownOperation) {
  camsim::SimCamera camera;
  std::vector<uint8_t> readData;
  camsim::Command command;
  command.opCode = 0x901B;
  command.nextPhase = 4;
  command.data = {0x02, 0x02, 0x01, 0x06};  // checksum off by one
  EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
  // The sum is now right, 3 + 2 + 1 = 6, so only the length byte can cause the refusal.
  command.data = {0x03, 0x02, 0x01, 0x06};  // wrong length byte
  EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
  command.data = {0x02, 0x02, 0x01, 0x05};
  command.nextPhase = 3;  // a snap must be a write
  EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
  command.opCode = 0x9999;
  EXPECT_EQ(camera.Answer(command, readData), camsim::kOperationNotSupported);
  EXPECT_EQ(camera.state.snapCount, 0u);
}

// Sets one kind of fault at a time and checks the HRESULT the host gets.
TEST(SimCamera, FaultSwitchesReachTheHost) {
  camsim::SimCamera camera;
  TestSession session(camera.device());
  const uint16_t snap = 1;

  camera.faults.responseCode = 0x2019;
  // The response code ends up in the low bits: 0xA0000000 + 0x2019.
  EXPECT_EQ(SnapCommand()(session.get(), &snap), static_cast<HRESULT>(0xA0002019));

  // Resetting first keeps the earlier response code out of this case.
  camera.faults = {};
  camera.faults.escapeResult = static_cast<HRESULT>(0x8007001F);
  camera.faults.reportedCount = 7;
  EXPECT_EQ(SnapCommand()(session.get(), &snap), static_cast<HRESULT>(0x8007001F));
  // The reported count is recorded even though the call failed.
  EXPECT_EQ(session->lastResponseLength, 7u);

  camera.faults = {};
  camera.faults.escapeResult = S_FALSE;
  EXPECT_EQ(SnapCommand()(session.get(), &snap), S_FALSE);

  // The same session must work again once the faults are gone.
  camera.faults = {};
  EXPECT_EQ(SnapCommand()(session.get(), &snap), S_OK);
}

}  // namespace
