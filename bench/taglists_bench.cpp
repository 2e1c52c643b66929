// The movie data group and configuration list reads at 1, 20 and 1,000 entries, inline
// and out-of-line values mixed, with a long response buffer that just fits the answer and
// with one of 1 MiB; and the movie group as one value of 1 MiB, whose answer is summed,
// decoded and copied whole. Every side frees the list it got, as the caller does; the physical
// floor verifies the block's checksum, makes the same allocations (the entry array, then
// one value block per entry) with the same allocator and copies each entry and value
// from where it lies.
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

void ListCase(const std::string& operation, uint16_t opCode, PFN_nxl_ConfigAPI sdk,
              PFN_nxl_ConfigAPI naive, const std::string& name, TagAnswer made,
              uint32_t responseSize) {
  auto answer = std::make_shared<TagAnswer>(std::move(made));
  const auto physical = LoadFloor<PFN_floor_tag_list>("floor_physical_tag_list");
  const auto bytes = [answer](ListFixture& f) { return ListBytes(f.list, answer->entries); };
  AddCase(
      operation + "/" + name,
      [answer, responseSize] { return std::make_unique<ListFixture>(*answer, responseSize); },
      [sdk](ListFixture& f) { return sdk(&f.b.s, &f.list); },
      [naive](ListFixture& f) { return naive(&f.b.s, &f.list); },
      [physical, opCode, answer](ListFixture& f) {
        physical(&f.b.s, opCode, answer->entries.data(),
                 static_cast<uint32_t>(answer->entries.size()), &f.list);
      },
      [](ListFixture& f) { FreeList(f.list); },
      [bytes](ListFixture& f) { return f.b.Bytes() + bytes(f); },
      [bytes](ListFixture& f) { return f.b.Bytes() + bytes(f); });
}

}  // namespace

void AddTagListCases() {
  const struct {
    const char* operation;
    const char* library;
    uint16_t opCode;
  } operations[] = {{"GetCamDataGroupMovie", "NEXAL_GetCamDataGroupMovie", 0x9033},
                    {"ConfigAPI", "NEXAL_ConfigAPI", 0x9035}};
  for (const auto& [operation, library, opCode] : operations) {
    const auto sdk = Load<PFN_nxl_ConfigAPI>(library, ("nxl_" + std::string(operation)).c_str());
    const auto naive =
        LoadFloor<PFN_nxl_ConfigAPI>(("floor_naive_" + std::string(operation)).c_str());
    for (bool oneMiB : {false, true})
      for (uint32_t entries : {1u, 20u, 1000u}) {
        TagAnswer answer = TagListAnswer(entries);
        const uint32_t responseSize = oneMiB ? kOneMiB : FittingResponse(answer.readData);
        std::string name = entries == 1 ? "1 entry" : std::to_string(entries) + " entries";
        if (oneMiB) name += ", 1 MiB";
        ListCase(operation, opCode, sdk, naive, name, std::move(answer), responseSize);
      }
    if (opCode == 0x9033) {  // once: the same code reads both
      // len, n, the entry, the value and the checksum: 1 MiB of read data in all.
      TagAnswer answer = TagValueAnswer(kOneMiB - 4 - 4 - 12 - 1);
      const uint32_t responseSize = FittingResponse(answer.readData);
      ListCase(operation, opCode, sdk, naive, "1 value of 1 MiB", std::move(answer), responseSize);
    }
  }
}

}  // namespace camsdk_bench
