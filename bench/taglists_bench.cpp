// The movie data group and configuration list reads at 1, 20 and 1,000 entries, inline
// and out-of-line values mixed, with a long response buffer that just fits the answer and
// with one of 1 MiB; and the movie group as one value of 1 MiB, whose answer is summed,
// decoded and copied whole. Every side frees the list it got, as the caller does; the
// physical floor verifies the block's checksum, reads n and each wire entry, works out
// each value's size and place from them, makes the same allocations (the entry array,
// then one value block per entry) with the same allocator and copies each value in.
#include "answers.h"
#include "bench_support.h"

namespace camsdk_bench {
namespace {

struct ListFixture {
  ListFixture(const TagAnswer& answer, uint32_t responseSize) : b(responseSize) {
    b.device.AnswerWith(answer.readData);
  }
  BenchSession b;
  TagEntryList list = {};
};

// The caller's frees, as the header shows them.
void FreeList(TagEntryList& list) {
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
  list = {};
}

// The entries and their value bytes.
std::string ListBytes(const TagEntryList& list, const std::vector<TagPlan>& plan) {
  std::string bytes = BytesOf(&list.count);
  for (uint32_t i = 0; i < list.count && i < plan.size(); ++i) {
    const TagEntry& e = list.entries[i];
    bytes += BytesOf(&e.tag) + BytesOf(&e.type) + BytesOf(&e.count);
    bytes.append(static_cast<const char*>(e.value), plan[i].valueSize);
  }
  return bytes;
}

void ListCase(const std::string& operation, const std::string& name, Goal goal, TagAnswer made,
              uint32_t responseSize) {
  auto answer = std::make_shared<TagAnswer>(std::move(made));
  const auto call = [](PFN_nxl_ConfigAPI f) {
    return [f](ListFixture& x) { return f(&x.b.s, &x.list); };
  };
  const auto bytes = [answer](ListFixture& f) {
    return f.b.Bytes() + ListBytes(f.list, answer->entries);
  };
  AddCase(
      operation + "/" + name, goal,
      [answer, responseSize] { return std::make_unique<ListFixture>(*answer, responseSize); },
      call(Load<PFN_nxl_ConfigAPI>(("NEXAL_" + operation).c_str(), ("nxl_" + operation).c_str())),
      call(LoadFloor<PFN_nxl_ConfigAPI>(("floor_naive_" + operation).c_str())),
      call(LoadFloor<PFN_nxl_ConfigAPI>(("floor_physical_" + operation).c_str())),
      [](ListFixture& f) { FreeList(f.list); }, bytes, bytes);
}

}  // namespace

void AddTagListCases() {
  for (const std::string operation : {"GetCamDataGroupMovie", "ConfigAPI"}) {
    for (bool oneMiB : {false, true})
      for (uint32_t entries : {1u, 20u, 1000u}) {
        TagAnswer answer = TagListAnswer(entries);
        const uint32_t responseSize = oneMiB ? kOneMiB : FittingResponse(answer.readData);
        std::string name = entries == 1 ? "1 entry" : std::to_string(entries) + " entries";
        if (oneMiB) name += ", 1 MiB";
        // At scale (1,000 entries) at most 1.3x; else 2x. Zero-fill is counted apart,
        // so a 1 MiB buffer changes no instruction count.
        const Goal goal = {entries == 1000 ? 1.3 : 2.0};
        ListCase(operation, name, goal, std::move(answer), responseSize);
      }
    if (operation == "GetCamDataGroupMovie") {  // once: the same code reads both
      // len, n, the entry, the value and the checksum: 1 MiB of read data in all.
      TagAnswer answer = TagValueAnswer(kOneMiB - 4 - 4 - 12 - 1);
      const uint32_t responseSize = FittingResponse(answer.readData);
      ListCase(operation, "1 value of 1 MiB", {1.3}, std::move(answer), responseSize);
    }
  }
}

}  // namespace camsdk_bench
