// Settings groups 1, 2 and 4 and the focus write, at the smallest short buffers. The
// group 1 read's floor copies the camera's mask and fields into the record; a write's
// floor places the block the SDK sends.
#include <cstdlib>
#include <cstring>

#include "answers.h"
#include "bench_support.h"

namespace camsdk_bench {
namespace {

template <class Record>
Record EveryField(uint16_t mask) {
  Record record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(0x21 + i);
  record.mask = mask;
  return record;
}

// A write of `record` beside placing `block`, the data phase it sends.
template <class Record, class Write>
void WriteCase(const char* operation, const char* name, Write write, Record record,
               std::vector<uint8_t> block) {
  RegisterCase(
      operation, name,
      [block](benchmark::State& state) {
        BenchSession session;
        for (auto _ : state)
          session.ExchangeFloor(false, block.data(), static_cast<uint32_t>(block.size()));
      },
      [write, record, block, operation](benchmark::State& state) {
        BenchSession session;
        Record sent = record;
        if (write(&session.s, &sent) != S_OK ||
            session.s.lastCommandLength != 38 + block.size() ||
            std::memcmp(session.s.shortCommand + 38, block.data(), block.size()) != 0)
          state.SkipWithError((std::string(operation) + " sent other bytes").c_str());
        for (auto _ : state) benchmark::DoNotOptimize(write(&session.s, &sent));
      });
}

}  // namespace

void RegisterDataGroupBenchmarks() {
  auto get1 = Load<PFN_nxl_GetCamDataGrp1>("NEXAL_GetCamDataGrp1", "nxl_GetCamDataGrp1");
  auto set1 = Load<PFN_nxl_SetCamDataGrp1>("NEXAL_SetCamDataGrp1", "nxl_SetCamDataGrp1");
  auto set2 = Load<PFN_nxl_SetCamDataGrp2>("NEXAL_SetCamDataGrp2", "nxl_SetCamDataGrp2");
  auto set4 = Load<PFN_nxl_SetCamDataGrp4>("NEXAL_SetCamDataGrp4", "nxl_SetCamDataGrp4");
  auto focus = Load<PFN_nxl_SetCamDataGroupFocus>("NEXAL_SetCamDataGroupFocus",
                                                   "nxl_SetCamDataGroupFocus");

  // Every field present: the record takes the mask and all 18 field bytes.
  RegisterCase(
      "GetCamDataGrp1", "min",
      [](benchmark::State& state) {
        BenchSession session;
        session.device.AnswerWith(Grp1Answer());
        CamDataGrp1 group = {};
        for (auto _ : state) {
          session.ExchangeFloor(false, nullptr, 0);
          std::memcpy(&group, session.s.shortResponse + kResponseHeader + kGrp1RecordAt,
                      sizeof group);
          benchmark::DoNotOptimize(&group);
        }
      },
      [get1](benchmark::State& state) {
        BenchSession session;
        const std::vector<uint8_t> answer = Grp1Answer();
        session.device.AnswerWith(answer);
        CamDataGrp1 group = {};
        if (get1(&session.s, &group) != S_OK ||
            std::memcmp(&group, answer.data() + kGrp1RecordAt, sizeof group) != 0)
          state.SkipWithError("nxl_GetCamDataGrp1 decoded otherwise");
        for (auto _ : state) {
          benchmark::DoNotOptimize(get1(&session.s, &group));
          benchmark::DoNotOptimize(&group);
        }
      });

  const auto grp1 = EveryField<CamDataGrp1>(0xFFFF);
  WriteCase("SetCamDataGrp1", "min", set1, grp1, FullGroupBlock(grp1, 22));
  const auto grp2 = EveryField<CamDataGrp2>(0xFFFF);
  WriteCase("SetCamDataGrp2", "min", set2, grp2, FullGroupBlock(grp2, 20));
  const auto grp4 = EveryField<CamDataGrp4>(0x3FFF);  // bits 14 and 15 have no field
  WriteCase("SetCamDataGrp4", "min", set4, grp4, FullGroupBlock(grp4, 23));

  // The list is the caller's, read in place; 20 entries with inline values is the
  // longest list the 255-byte data phase takes.
  for (uint32_t entries : {1u, 20u}) {
    auto list = std::make_shared<FocusList>(FocusListOf(entries));
    const std::string name = entries == 1 ? "1 entry" : std::to_string(entries) + " entries";
    RegisterCase(
        "SetCamDataGroupFocus", name,
        [list](benchmark::State& state) {
          BenchSession session;
          const uint32_t n = static_cast<uint32_t>(list->block.size());
          for (auto _ : state) {
            // The block the call must allocate from the task allocator, fill with the
            // list's bytes, send and free again.
            auto* block = static_cast<uint8_t*>(std::malloc(n));
            std::memcpy(block, list->block.data(), n);
            session.ExchangeFloor(false, block, n);
            std::free(block);
          }
        },
        [focus, list](benchmark::State& state) {
          BenchSession session;
          const TagEntryList sent = list->list();
          if (focus(&session.s, &sent) != S_OK ||
              std::memcmp(session.s.shortCommand + 38, list->block.data(), list->block.size()) != 0)
            state.SkipWithError("nxl_SetCamDataGroupFocus sent other bytes");
          for (auto _ : state) benchmark::DoNotOptimize(focus(&session.s, &sent));
        });
  }
}

}  // namespace camsdk_bench
