// The snap command and the clock adjustment, at the smallest short buffers; the physical
// floor places the data phase encoded in advance (a few fixed bytes).
#include "write_case.h"

namespace camsdk_bench {

void AddCommandCases() {
  AddWriteCase<uint16_t>("SnapCommand/min",
                         Load<PFN_nxl_SnapCommand>("NEXAL_SnapCommand", "nxl_SnapCommand"),
                         LoadFloor<PFN_nxl_SnapCommand>("floor_naive_SnapCommand"), 0x0102,
                         PlacedBlock(0x901B, {0x02, 0x02, 0x01, 0x05}));
  AddWriteCase<CamClockAdj>(
      "SetCamClockAdj/min", Load<PFN_nxl_SetCamClockAdj>("NEXAL_SetCamClockAdj", "nxl_SetCamClockAdj"),
      LoadFloor<PFN_nxl_SetCamClockAdj>("floor_naive_SetCamClockAdj"), {0x11223344, 0x5566},
      PlacedBlock(0x9019, {0x06, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x6B}));
}

}  // namespace camsdk_bench
