// The movie data group and configuration list reads at 1, 20 and 1,000 entries, inline
// and out-of-line values mixed, with a long response buffer that just fits the answer and
// with one of 1 MiB. Both sides free the list they got, as the caller does; the floor
// makes the same allocations (the entry array, then one value block per entry) with the
// same allocator and copies each entry and value from where it lies in the answer.
#include <cstdlib>

#include "answers.h"
#include "bench_support.h"

namespace camsdk_bench {
namespace {

// The caller's frees, as the header shows them.
void FreeList(const TagEntryList& list) {
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
}

// The task allocator off Windows, as the SDK calls it: never a zero-byte request.
void* Allocate(size_t size) { return std::malloc(size != 0 ? size : 1); }

TagEntryList CopyList(const uint8_t* readData, const std::vector<TagPlan>& plan) {
  const auto n = static_cast<uint32_t>(plan.size());
  auto* entries = static_cast<TagEntry*>(Allocate(sizeof(TagEntry) * n));
  for (uint32_t i = 0; i < n; ++i) {
    TagEntry& entry = entries[i];
    std::memcpy(&entry, readData + plan[i].entryAt, 8);  // tag, type, count
    entry.value = Allocate(plan[i].valueSize);
    std::memcpy(entry.value, readData + plan[i].valueAt, plan[i].valueSize);
  }
  return {n, entries};
}

// True when both lists hold the same entries and value bytes.
bool SameList(const TagEntryList& a, const TagEntryList& b, const std::vector<TagPlan>& plan) {
  if (a.count != b.count) return false;
  for (uint32_t i = 0; i < a.count; ++i) {
    const TagEntry& x = a.entries[i];
    const TagEntry& y = b.entries[i];
    if (x.tag != y.tag || x.type != y.type || x.count != y.count ||
        std::memcmp(x.value, y.value, plan[i].valueSize) != 0)
      return false;
  }
  return true;
}

void ListCase(const char* operation, PFN_nxl_ConfigAPI readList, uint32_t entries, bool oneMiB) {
  auto answer = std::make_shared<TagAnswer>(TagListAnswer(entries));
  const uint32_t responseSize = oneMiB ? kOneMiB : FittingResponse(answer->readData);
  std::string name = entries == 1 ? "1 entry" : std::to_string(entries) + " entries";
  if (oneMiB) name += ", 1 MiB";
  RegisterCase(
      operation, name,
      [answer, responseSize](benchmark::State& state) {
        BenchSession session(responseSize);
        session.device.AnswerWith(answer->readData);
        for (auto _ : state) {
          session.ExchangeFloor(true, nullptr, 0);
          const TagEntryList list =
              CopyList(session.s.longResponse + kResponseHeader, answer->entries);
          benchmark::DoNotOptimize(list.entries);
          FreeList(list);
        }
      },
      [readList, answer, responseSize, operation](benchmark::State& state) {
        BenchSession session(responseSize);
        session.device.AnswerWith(answer->readData);
        // Both sides build the same list.
        const TagEntryList floor = CopyList(answer->readData.data(), answer->entries);
        TagEntryList list = {};
        const bool read = readList(&session.s, &list) == S_OK;
        const bool same = read && SameList(list, floor, answer->entries);
        if (read) FreeList(list);
        FreeList(floor);
        if (!same) state.SkipWithError((std::string(operation) + " read another list").c_str());
        for (auto _ : state) {
          benchmark::DoNotOptimize(readList(&session.s, &list));
          FreeList(list);
        }
      });
}

}  // namespace

void RegisterTagListBenchmarks() {
  auto movie = Load<PFN_nxl_GetCamDataGroupMovie>("NEXAL_GetCamDataGroupMovie",
                                                  "nxl_GetCamDataGroupMovie");
  auto config = Load<PFN_nxl_ConfigAPI>("NEXAL_ConfigAPI", "nxl_ConfigAPI");
  for (const auto& [operation, read] : {std::pair{"GetCamDataGroupMovie", movie},
                                        std::pair{"ConfigAPI", config}})
    for (bool oneMiB : {false, true})
      for (uint32_t entries : {1u, 20u, 1000u}) ListCase(operation, read, entries, oneMiB);
}

}  // namespace camsdk_bench
