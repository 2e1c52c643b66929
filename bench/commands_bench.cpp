// The snap command and the clock adjustment, at the smallest short buffers; each floor
// encodes and sums its block in the call, as the SDK does.
#include "write_case.h"

namespace camsdk_bench {

void AddCommandCases() {
  AddWriteCase<uint16_t>("SnapCommand", "min", {2.0}, 0x0102);
  AddWriteCase<CamClockAdj>("SetCamClockAdj", "min", {2.0}, {0x11223344, 0x5566});
}

}  // namespace camsdk_bench
