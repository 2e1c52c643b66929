// The physical floors: only the work no implementation can leave out. What a decoder
// would find (where each record's bytes lie, how long each text is) comes in as a plan.
#include <cstring>

#include "floor_support.h"

using namespace camsdk_floors;
using camsdk_bench::FilePlan;
using camsdk_bench::TagPlan;

// Zero both buffers of the pair at their recorded sizes, place the data phase, call the
// device once.
FLOOR_EXPORT void floor_physical_exchange(CamSession* s, int longPair, const uint8_t* dataPhase,
                                          uint32_t n) {
  uint8_t* command = longPair ? s->longCommand : s->shortCommand;
  uint8_t* response = longPair ? s->longResponse : s->shortResponse;
  const uint32_t responseSize = longPair ? s->longResponseSize : s->shortResponseSize;
  std::memset(command, 0, longPair ? s->longCommandSize : s->shortCommandSize);
  std::memset(response, 0, responseSize);
  if (n) std::memcpy(command + kCommandHeader, dataPhase, n);
  uint32_t actual = 0;
  CallDevice(s, command, kCommandHeader + n, response, responseSize, &actual);
}

// The exchange, then the camera's mask and fields into the record.
FLOOR_EXPORT void floor_physical_grp1(CamSession* s, CamDataGrp1* group, uint32_t recordAt) {
  floor_physical_exchange(s, 0, nullptr, 0);
  std::memcpy(group, s->shortResponse + kResponseHeader + recordAt, sizeof *group);
}

// The block the call must take from the task allocator, fill, send and free again.
FLOOR_EXPORT void floor_physical_focus(CamSession* s, const uint8_t* encoded, uint32_t n) {
  auto* block = static_cast<uint8_t*>(TaskAlloc(n));
  std::memcpy(block, encoded, n);
  floor_physical_exchange(s, 0, block, n);
  TaskFree(block);
}

// The exchange, then the list the caller receives: the entry array, then one value block
// per entry, each copied from where it lies.
FLOOR_EXPORT void floor_physical_tag_list(CamSession* s, const TagPlan* plan, uint32_t n,
                                          TagEntryList* list) {
  floor_physical_exchange(s, 1, nullptr, 0);
  const uint8_t* data = s->longResponse + kResponseHeader;
  auto* entries = static_cast<TagEntry*>(TaskAlloc(sizeof(TagEntry) * n));
  for (uint32_t i = 0; i < n; ++i) {
    TagEntry& entry = entries[i];
    std::memcpy(&entry, data + plan[i].entryAt, 8);  // tag, type, count
    entry.value = TaskAlloc(plan[i].valueSize);
    std::memcpy(entry.value, data + plan[i].valueAt, plan[i].valueSize);
  }
  list->count = n;
  list->entries = entries;
}

// The exchange, then for each file its type tag, values and name into its file record
// and, for a movie, the same and its second text into its movie record.
FLOOR_EXPORT void floor_physical_file_listing(CamSession* s, const FilePlan* plan, uint32_t n,
                                              FileInfoRecord* files, MovieInfoRecord* movies) {
  floor_physical_exchange(s, 1, nullptr, 0);
  const uint8_t* data = s->longResponse + kResponseHeader;
  for (uint32_t i = 0; i < n; ++i) {
    const FilePlan& p = plan[i];
    FileInfoRecord& file = files[i];
    std::memcpy(file.typeTag, data + p.tag.at, p.tag.size);
    std::memcpy(&file.value32, data + p.entryAt + 4, 4);
    std::memcpy(&file.value64, data + p.entryAt + 8, 8);
    std::memcpy(file.name, data + p.name.at, p.name.size);
    if (!p.movie) continue;
    MovieInfoRecord& movie = movies[i];
    std::memcpy(movie.typeTag, data + p.tag.at, 4);
    std::memcpy(&movie.value32, data + p.entryAt + 4, 4);
    std::memcpy(&movie.value64, data + p.entryAt + 8, 8);
    std::memcpy(movie.name, data + p.name.at, p.name.size);
    std::memcpy(movie.secondText, data + p.second.at, p.second.size);
  }
}
