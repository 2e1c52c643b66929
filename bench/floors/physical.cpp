// The physical floors: only the work no implementation can leave out, with no check of
// anything. Where a decoder would find each record's bytes comes in as a plan; what the
// contract makes every implementation compute or search for itself (a checksum, the end
// of a text, a write's wire layout) the floor computes too.
#include <cstring>

#include "floor_support.h"

using namespace camsdk_floors;
using camsdk_bench::FilePlan;
using camsdk_bench::TagPlan;

// The exchange, as the escape's layout forces it: the session's bookkeeping (the host
// reads it after every call), both buffers of the pair zeroed at their recorded sizes
// (no byte of a previous exchange may survive), the command header (operation code,
// parameter and its count, the next phase), the data phase placed (sealed with its sum
// by the caller: a fixed write's block comes sealed in advance, the focus write sums its
// own), the device called once.
FLOOR_EXPORT void floor_physical_exchange(CamSession* s, uint16_t opCode, int read, int longPair,
                                          const uint32_t* parameter, const uint8_t* dataPhase,
                                          uint32_t n) {
  uint8_t* command = longPair ? s->longCommand : s->shortCommand;
  uint8_t* response = longPair ? s->longResponse : s->shortResponse;
  const uint32_t responseSize = longPair ? s->longResponseSize : s->shortResponseSize;
  s->exchangeStarted = 1;
  s->longPairInUse = read && longPair ? 1 : 0;
  s->lastCommandLength = kCommandHeader + n;
  std::memset(command, 0, longPair ? s->longCommandSize : s->shortCommandSize);
  std::memset(response, 0, responseSize);
  Put<uint16_t>(command, opCode);
  if (parameter) {
    Put<uint32_t>(command + 10, *parameter);
    Put<uint32_t>(command + 30, 1);
  }
  Put<uint32_t>(command + 34, read ? 3 : 4);
  if (n) std::memcpy(command + kCommandHeader, dataPhase, n);
  uint32_t actual = 0;
  CallDevice(s, command, kCommandHeader + n, response, responseSize, &actual);
  s->lastResponseLength = actual;
}

// The exchange, the short block's checksum verified (byte L + 1 against the sum of bytes
// 0 to L), then the camera's mask and fields into the record.
FLOOR_EXPORT HRESULT floor_physical_grp1(CamSession* s, CamDataGrp1* group, uint32_t recordAt) {
  floor_physical_exchange(s, 0x9012, 1, 0, nullptr, nullptr, 0);
  const uint8_t* data = s->shortResponse + kResponseHeader;
  if (data[data[0] + 1] != FastSum(data, data[0] + 1u)) return E_CAM_CHECKSUM;
  std::memcpy(group, data + recordAt, sizeof *group);
  return S_OK;
}

// The focus write's encoding: the block the call must take from the task allocator, its
// length and count, each of the caller's entries read through the list's pointer and laid
// out as its 12-byte wire entry (an inline value read through the entry's pointer, one
// of more than 4 bytes placed after the entries at the offset the entry names), the
// zeros and the block's sum in its last byte; then the exchange, and the block freed.
// The sizes come from the entries' types and counts, as they must: nothing is checked.
FLOOR_EXPORT void floor_physical_focus(CamSession* s, const TagEntryList* list) {
  const uint32_t n = list->count;
  const TagEntry* entries = list->entries;
  uint32_t size = 13 + 12 * n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t valueSize = kTypeSizes[entries[i].type] * entries[i].count;
    if (valueSize > 4) size += valueSize;
  }
  auto* block = static_cast<uint8_t*>(TaskAlloc(size));
  Put<uint32_t>(block, size - 4);
  Put<uint32_t>(block + 4, n);
  uint32_t valueAt = 8 + 12 * n;
  for (uint32_t i = 0; i < n; ++i) {
    const TagEntry& entry = entries[i];
    uint8_t* wire = block + 8 + 12 * i;
    Put<uint16_t>(wire, entry.tag);
    Put<uint16_t>(wire + 2, entry.type);
    Put<uint32_t>(wire + 4, entry.count);
    const uint32_t valueSize = kTypeSizes[entry.type] * entry.count;
    // Small moves byte by byte: they compile to plain moves, where a copy into the block
    // (whose size the compiler knows) would become a call to the checked memcpy.
    if (valueSize == 4) {
      Put<uint32_t>(wire + 8, Get<uint32_t>(static_cast<const uint8_t*>(entry.value)));
    } else if (valueSize < 4) {
      const auto* value = static_cast<const uint8_t*>(entry.value);
      for (uint32_t b = 0; b < 4; ++b) wire[8 + b] = b < valueSize ? value[b] : 0;
    } else {
      Put<uint32_t>(wire + 8, valueAt);
      std::memcpy(block + valueAt, entry.value, valueSize);
      valueAt += valueSize;
    }
  }
  Put<uint32_t>(block + valueAt, 0);
  block[size - 1] = FastSum(block, size - 1);
  floor_physical_exchange(s, 0x9032, 0, 0, nullptr, block, size);
  TaskFree(block);
}

// The exchange, the checksum verified (the contract refuses a block whose sum is off, so
// every byte it covers is read once), then the list the caller receives: the entry
// array, then one value block per entry, each copied from where it lies.
FLOOR_EXPORT HRESULT floor_physical_tag_list(CamSession* s, uint16_t opCode, const TagPlan* plan,
                                             uint32_t n, TagEntryList* list) {
  floor_physical_exchange(s, opCode, 1, 1, nullptr, nullptr, 0);
  const uint8_t* data = s->longResponse + kResponseHeader;
  const uint32_t len = Get<uint32_t>(data);
  if (data[4 + len] != FastSum(data, 4 + len)) return E_CAM_CHECKSUM;
  auto* entries = static_cast<TagEntry*>(TaskAlloc(sizeof(TagEntry) * n));
  for (uint32_t i = 0; i < n; ++i) {
    TagEntry& entry = entries[i];
    std::memcpy(&entry, data + plan[i].entryAt, 8);  // tag, type, count
    entry.value = TaskAlloc(plan[i].valueSize);
    std::memcpy(entry.value, data + plan[i].valueAt, plan[i].valueSize);
  }
  list->count = n;
  list->entries = entries;
  return S_OK;
}

namespace {

// A text into its field with its NUL, found within the 128 bytes the contract allows;
// returns the bytes copied.
size_t CopyText(const uint8_t* text, char* field) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(text, 0, 128));
  const size_t size = static_cast<size_t>(nul - text) + 1;
  std::memcpy(field, text, size);
  return size;
}

}  // namespace

// The exchange, then for each file its type tag, values and name into its file record
// and, for a movie, the same and its second text into its movie record. Where each text
// begins comes from the plan; where it ends the floor finds, as any implementation must.
FLOOR_EXPORT void floor_physical_file_listing(CamSession* s, uint32_t request,
                                              const FilePlan* plan, uint32_t n,
                                              FileInfoRecord* files, MovieInfoRecord* movies) {
  floor_physical_exchange(s, 0x9036, 1, 1, &request, nullptr, 0);
  const uint8_t* data = s->longResponse + kResponseHeader;
  for (uint32_t i = 0; i < n; ++i) {
    const FilePlan& p = plan[i];
    FileInfoRecord& file = files[i];
    std::memcpy(file.typeTag, data + p.tag.at, p.tag.size);
    std::memcpy(&file.value32, data + p.entryAt + 4, 4);
    std::memcpy(&file.value64, data + p.entryAt + 8, 8);
    const size_t nameSize = CopyText(data + p.name.at, file.name);
    if (!p.movie) continue;
    MovieInfoRecord& movie = movies[i];
    std::memcpy(movie.typeTag, data + p.tag.at, 4);
    std::memcpy(&movie.value32, data + p.entryAt + 4, 4);
    std::memcpy(&movie.value64, data + p.entryAt + 8, 8);
    std::memcpy(movie.name, data + p.name.at, nameSize);
    CopyText(data + p.second.at, movie.secondText);
  }
}
