// The snap command and the clock adjustment, at the smallest short buffers.
#include "bench_support.h"

namespace camsdk_bench {

void RegisterCommandBenchmarks() {
  auto snap = Load<PFN_nxl_SnapCommand>("NEXAL_SnapCommand", "nxl_SnapCommand");
  auto setClock = Load<PFN_nxl_SetCamClockAdj>("NEXAL_SetCamClockAdj", "nxl_SetCamClockAdj");

  RegisterCase(
      "SnapCommand", "min",
      [](benchmark::State& state) {
        BenchSession session;
        const uint8_t block[4] = {0x02, 0x02, 0x01, 0x05};
        for (auto _ : state) session.ExchangeFloor(false, block, sizeof block);
      },
      [snap](benchmark::State& state) {
        BenchSession session;
        const uint16_t value = 0x0102;
        if (snap(&session.s, &value) != S_OK) state.SkipWithError("nxl_SnapCommand failed");
        for (auto _ : state) benchmark::DoNotOptimize(snap(&session.s, &value));
      });

  RegisterCase(
      "SetCamClockAdj", "min",
      [](benchmark::State& state) {
        BenchSession session;
        const uint8_t block[8] = {0x06, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x6B};
        for (auto _ : state) session.ExchangeFloor(false, block, sizeof block);
      },
      [setClock](benchmark::State& state) {
        BenchSession session;
        const CamClockAdj adjustment = {0x11223344, 0x5566};
        if (setClock(&session.s, &adjustment) != S_OK) state.SkipWithError("nxl_SetCamClockAdj failed");
        for (auto _ : state) benchmark::DoNotOptimize(setClock(&session.s, &adjustment));
      });
}

}  // namespace camsdk_bench
