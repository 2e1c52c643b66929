// The naive floors: each operation written straight from its documentation, with the
// SDK's function type, and nothing checked. Little-endian values and small copies go
// byte by byte (which compiles to plain moves whatever the fortification level), bulk
// copies and zero-fills through memcpy and memset, texts are found with memchr.
#include <cstring>

#include "floor_support.h"

using namespace camsdk_floors;

namespace {

[[gnu::always_inline]] inline void CopySmall(uint8_t* to, const uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

// One exchange: bookkeeping, both buffers zeroed, the header, the data phase sealed with
// its sum, the device call, the result from the escape's and the camera's codes.
HRESULT Exchange(CamSession* s, uint16_t opCode, bool read, bool longPair,
                 const uint32_t* parameter, const uint8_t* data, uint32_t n) {
  if (read) s->longPairInUse = longPair ? 1 : 0;
  uint8_t* command = longPair ? s->longCommand : s->shortCommand;
  uint8_t* response = longPair ? s->longResponse : s->shortResponse;
  const uint32_t responseSize = longPair ? s->longResponseSize : s->shortResponseSize;
  s->exchangeStarted = 1;
  if (!read) s->longPairInUse = 0;
  s->lastCommandLength = kCommandHeader + n;
  std::memset(command, 0, longPair ? s->longCommandSize : s->shortCommandSize);
  std::memset(response, 0, responseSize);
  Put<uint16_t>(command, opCode);
  if (parameter) {
    Put<uint32_t>(command + 10, *parameter);
    Put<uint32_t>(command + 30, 1);
  }
  Put<uint32_t>(command + 34, read ? 3 : 4);
  if (n) {
    std::memcpy(command + kCommandHeader, data, n);
    command[kCommandHeader + n - 1] = Sum(data, n);
  }
  uint32_t actual = 0;
  const HRESULT result = CallDevice(s, command, kCommandHeader + n, response, responseSize, &actual);
  s->lastResponseLength = actual;
  if (FAILED(result)) return result;
  const uint16_t code = Get<uint16_t>(response);
  if (code != 0x2001) return CAM_DEVICE_RESULT(code);
  return result;
}

HRESULT Write(CamSession* s, uint16_t opCode, const uint8_t* block, uint32_t n) {
  return Exchange(s, opCode, false, false, nullptr, block, n);
}

// Packs the record (mask, then every field) into the zeroed block: the mask, the present
// fields back to back, L in byte 0.
// Inlined into each write, so that the walk over its constant table unrolls.
[[gnu::always_inline]] inline void Pack(const void* record, const uint8_t (&sizes)[16],
                                        uint8_t* block) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  const uint16_t mask = Get<uint16_t>(bytes);
  Put<uint16_t>(block + 1, mask);
  uint32_t field = 2, at = 3;
  for (unsigned bit = 0; bit < 16 && sizes[bit] != 0; ++bit) {
    if (mask & (1u << bit)) {
      CopySmall(block + at, bytes + field, sizes[bit]);
      at += sizes[bit];
    }
    field += sizes[bit];
  }
  block[0] = static_cast<uint8_t>(at - 1);
}

HRESULT ReadTagList(CamSession* s, TagEntryList* list, uint16_t opCode) {
  const HRESULT result = Exchange(s, opCode, true, true, nullptr, nullptr, 0);
  if (result != S_OK) return result;
  const uint8_t* data = s->longResponse + kResponseHeader;
  const int32_t len = Get<int32_t>(data);
  if (data[4 + len] != Sum(data, 4 + static_cast<size_t>(len))) return E_CAM_CHECKSUM;
  const uint32_t n = Get<uint32_t>(data + 4);
  if (n == 0) return E_OUTOFMEMORY;
  auto* entries = static_cast<TagEntry*>(TaskAlloc(sizeof(TagEntry) * n));
  std::memset(entries, 0, sizeof(TagEntry) * n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* wire = data + 8 + 12 * i;
    TagEntry& entry = entries[i];
    entry.count = Get<uint32_t>(wire + 4);
    if (entry.count == 0) continue;
    entry.tag = Get<uint16_t>(wire);
    entry.type = Get<uint16_t>(wire + 2);
    const uint32_t size = kTypeSizes[entry.type] * entry.count;
    entry.value = TaskAlloc(size);
    std::memcpy(entry.value, size <= 4 ? wire + 8 : data + Get<uint32_t>(wire + 8), size);
  }
  list->count = n;
  list->entries = entries;
  return S_OK;
}

// Copies the text at `text` with its NUL when it has one within 128 bytes.
void CopyText(const uint8_t* text, char* field) {
  if (const void* nul = std::memchr(text, 0, 128))
    std::memcpy(field, text, static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) + 1);
}

}  // namespace

FLOOR_EXPORT HRESULT floor_naive_SnapCommand(CamSession* s, const uint16_t* snap) {
  uint8_t block[4] = {2, 0, 0, 0};
  Put<uint16_t>(block + 1, *snap);
  return Write(s, 0x901B, block, sizeof block);
}

FLOOR_EXPORT HRESULT floor_naive_SetCamClockAdj(CamSession* s, const CamClockAdj* adjustment) {
  uint8_t block[8] = {6};
  Put<uint32_t>(block + 1, adjustment->adjust32);
  Put<uint16_t>(block + 5, adjustment->adjust16);
  return Write(s, 0x9019, block, sizeof block);
}

FLOOR_EXPORT HRESULT floor_naive_SetCamDataGrp1(CamSession* s, const CamDataGrp1* group) {
  uint8_t block[22] = {};
  Pack(group, kGrp1Sizes, block);
  return Write(s, 0x9016, block, sizeof block);
}

FLOOR_EXPORT HRESULT floor_naive_SetCamDataGrp2(CamSession* s, const CamDataGrp2* group) {
  uint8_t block[20] = {};
  Pack(group, kGrp2Sizes, block);
  return Write(s, 0x9017, block, static_cast<uint8_t>(block[0] + 2));
}

FLOOR_EXPORT HRESULT floor_naive_SetCamDataGrp4(CamSession* s, const CamDataGrp4* group) {
  uint8_t block[23] = {};
  Pack(group, kGrp4Sizes, block);
  return Write(s, 0x9024, block, sizeof block);
}

// The 22 bytes into a local block, the checksum at L + 1, then the fields the mask marks.
FLOOR_EXPORT HRESULT floor_naive_GetCamDataGrp1(CamSession* s, CamDataGrp1* group) {
  uint8_t block[22] = {};
  HRESULT result = Exchange(s, 0x9012, true, false, nullptr, nullptr, 0);
  if (result == S_OK) {
    const uint8_t* data = s->shortResponse + kResponseHeader;
    std::memcpy(block, data, sizeof block);
    if (data[data[0] + 1] != Sum(data, data[0] + 1u)) result = E_CAM_CHECKSUM;
  }
  if (FAILED(result)) return result;
  auto* record = reinterpret_cast<uint8_t*>(group);
  const uint16_t mask = Get<uint16_t>(block + 1);
  Put<uint16_t>(record, mask);
  uint32_t field = 2, at = 3;
  for (unsigned bit = 0; bit < 16; ++bit) {
    if (mask & (1u << bit)) {
      CopySmall(record + field, block + at, kGrp1Sizes[bit]);
      at += kGrp1Sizes[bit];
    }
    field += kGrp1Sizes[bit];
  }
  return result;
}

// The block sized, allocated and zeroed, the entries in list order, the values above 4
// bytes after them, sent, freed.
FLOOR_EXPORT HRESULT floor_naive_SetCamDataGroupFocus(CamSession* s, const TagEntryList* list) {
  const uint32_t n = list->count;
  uint32_t size = 13 + 12 * n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t valueSize = kTypeSizes[list->entries[i].type] * list->entries[i].count;
    if (valueSize > 4) size += valueSize;
  }
  auto* block = static_cast<uint8_t*>(TaskAlloc(size));
  std::memset(block, 0, size);
  Put<uint32_t>(block, size - 4);
  Put<uint32_t>(block + 4, n);
  uint32_t valueAt = 8 + 12 * n;
  for (uint32_t i = 0; i < n; ++i) {
    const TagEntry& entry = list->entries[i];
    uint8_t* wire = block + 8 + 12 * i;
    Put<uint16_t>(wire, entry.tag);
    Put<uint16_t>(wire + 2, entry.type);
    Put<uint32_t>(wire + 4, entry.count);
    const uint32_t valueSize = kTypeSizes[entry.type] * entry.count;
    if (valueSize <= 4) {
      CopySmall(wire + 8, static_cast<const uint8_t*>(entry.value), valueSize);
    } else {
      Put<uint32_t>(wire + 8, valueAt);
      std::memcpy(block + valueAt, entry.value, valueSize);
      valueAt += valueSize;
    }
  }
  const HRESULT result = Write(s, 0x9032, block, static_cast<uint8_t>(size));
  TaskFree(block);
  return result;
}

FLOOR_EXPORT HRESULT floor_naive_GetCamDataGroupMovie(CamSession* s, TagEntryList* list) {
  return ReadTagList(s, list, 0x9033);
}

FLOOR_EXPORT HRESULT floor_naive_ConfigAPI(CamSession* s, TagEntryList* list) {
  return ReadTagList(s, list, 0x9035);
}

// k, then for each of the first min(k, capacity) entries through the offset table: its
// tag up to its NUL, its name (all zero without one), its values and, for "MOV", its
// movie record.
FLOOR_EXPORT HRESULT floor_naive_GetMovieFileInfo(CamSession* s, uint32_t request,
                                                  FileInfoRecord* files, int32_t capacity,
                                                  int32_t* countOut, MovieInfoRecord* movies,
                                                  uint8_t** dataOut, uint32_t* lengthOut) {
  *lengthOut = 0;
  const HRESULT result = Exchange(s, 0x9036, true, true, &request, nullptr, 0);
  if (result != S_OK) return result;
  uint8_t* data = s->longResponse + kResponseHeader;
  const int32_t k = Get<int32_t>(data + 8);
  for (int32_t i = 0; i < k && i < capacity; ++i) {
    const uint8_t* entry = data + Get<uint64_t>(data + 16 + 8 * static_cast<uint64_t>(i));
    FileInfoRecord& file = files[i];
    for (unsigned c = 0; (file.typeTag[c] = static_cast<char>(entry[c])) != 0; ++c) {
    }
    if (const uint64_t nameAt = Get<uint64_t>(entry + 16))
      CopyText(data + nameAt, file.name);
    else
      std::memset(file.name, 0, sizeof file.name);
    file.value64 = Get<uint64_t>(entry + 8);
    file.value32 = Get<uint32_t>(entry + 4);
    if (movies && entry[0] == 'M' && entry[1] == 'O' && entry[2] == 'V') {
      MovieInfoRecord& movie = movies[i];
      std::memcpy(movie.typeTag, file.typeTag, sizeof movie.typeTag);
      movie.value32 = file.value32;
      movie.value64 = file.value64;
      const size_t length = strnlen(file.name, sizeof movie.name - 1);
      std::memcpy(movie.name, file.name, length);
      movie.name[length] = '\0';
      CopyText(data + Get<uint64_t>(entry + 24), movie.secondText);
    }
  }
  *lengthOut = s->lastResponseLength;
  *dataOut = data;
  *countOut = k;
  return S_OK;
}
