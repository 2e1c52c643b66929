// The physical floors: only the work the contract forces on any implementation, with no
// check of anything, in plain code inlined into each operation. Each has the SDK's
// function type and gets only what the SDK's function gets: it encodes, sums, decodes
// and searches for itself everything the contract makes it (a write's block, a checksum,
// a list's sizes and value places, a listing's offset table, tags, texts and outputs).
#include <cstring>

#include "floor_support.h"

using namespace camsdk_floors;

namespace {

// The exchange, as the escape's layout forces it, up to the data phase: the session's
// bookkeeping (the host reads it after every call), both buffers of the pair zeroed at
// their recorded sizes (no byte of a previous exchange may survive), the command header
// (operation code, parameter and its count, the next phase). Returns the command buffer,
// where the caller places its data phase.
template <bool kRead, bool kLong>
[[gnu::always_inline]] inline uint8_t* Begin(CamSession* s, uint16_t opCode,
                                             const uint32_t* parameter = nullptr) {
  uint8_t* command = kLong ? s->longCommand : s->shortCommand;
  s->longPairInUse = kRead && kLong ? 1 : 0;
  s->exchangeStarted = 1;
  std::memset(command, 0, kLong ? s->longCommandSize : s->shortCommandSize);
  std::memset(kLong ? s->longResponse : s->shortResponse, 0,
              kLong ? s->longResponseSize : s->shortResponseSize);
  Put<uint16_t>(command, opCode);
  if (parameter) {
    Put<uint32_t>(command + 10, *parameter);
    Put<uint32_t>(command + 30, 1);
  }
  command[34] = kRead ? 3 : 4;
  return command;
}

// The command's length recorded, the device called once, and the result: the escape's,
// else the camera's code.
template <bool kLong>
[[gnu::always_inline]] inline HRESULT Finish(CamSession* s, uint8_t* command, uint32_t n) {
  s->lastCommandLength = kCommandHeader + n;
  uint8_t* response = kLong ? s->longResponse : s->shortResponse;
  uint32_t actual = 0;
  const HRESULT result = CallDevice(s, command, kCommandHeader + n, response,
                                    kLong ? s->longResponseSize : s->shortResponseSize, &actual);
  s->lastResponseLength = actual;
  if (FAILED(result)) return result;
  const uint16_t code = Get<uint16_t>(response);
  return code != 0x2001 ? CAM_DEVICE_RESULT(code) : result;
}

// The sum of a block of N bytes, N known here, so that the compiler unrolls it.
template <size_t N>
[[gnu::always_inline]] inline uint8_t SumOf(const uint8_t* bytes) {
  uint8_t sum = 0;
  for (size_t i = 0; i < N; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// A settings group's block, packed in place (the zeroed command's data phase): L, the
// mask, the fields the mask marks back to back. When the mask marks every field, the
// record's bytes are the block's, taken in one copy. Returns L.
template <class Record>
[[gnu::always_inline]] inline uint8_t Pack(const Record* record, const uint8_t (&sizes)[16],
                                           uint8_t* block) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  const uint16_t mask = Get<uint16_t>(bytes);
  unsigned every = 0;
  for (unsigned bit = 0; bit < 16 && sizes[bit] != 0; ++bit) every |= 1u << bit;
  uint32_t at;
  if ((mask & every) == every) {
    std::memcpy(block + 1, bytes, sizeof *record);
    at = 1 + sizeof *record;
  } else {
    Put<uint16_t>(block + 1, mask);
    uint32_t field = 2;
    at = 3;
#pragma GCC unroll 16
    for (unsigned bit = 0; bit < 16; ++bit) {
      if (sizes[bit] == 0) break;
      if (mask & (1u << bit)) {
        for (unsigned b = 0; b < sizes[bit]; ++b) block[at + b] = bytes[field + b];
        at += sizes[bit];
      }
      field += sizes[bit];
    }
  }
  block[0] = static_cast<uint8_t>(at - 1);
  return block[0];
}

// A group of N bytes sent whole, or (kSized) of L + 2; the sum after the block's last
// field byte or in its last byte. The bytes between are zero, so the sum of the whole
// window of N - 1 bytes is the sum of the block's.
template <size_t N, bool kSized = false, class Record>
[[gnu::always_inline]] inline HRESULT WriteGroup(CamSession* s, uint16_t opCode,
                                                 const Record* record,
                                                 const uint8_t (&sizes)[16]) {
  uint8_t* command = Begin<false, false>(s, opCode);
  uint8_t* block = command + kCommandHeader;
  const uint32_t n = kSized ? Pack(record, sizes, block) + 2u : (Pack(record, sizes, block), N);
  block[n - 1] = SumOf<N - 1>(block);
  return Finish<false>(s, command, n);
}

// A small value of `size` bytes (at most 4), in plain moves.
[[gnu::always_inline]] inline void CopySmall(uint8_t* to, const uint8_t* from, uint32_t size) {
  if (size == 4) {
    std::memcpy(to, from, 4);
  } else {
    for (uint32_t b = 0; b < size; ++b) to[b] = from[b];
  }
}

HRESULT ReadTagList(CamSession* s, uint16_t opCode, TagEntryList* list) {
  uint8_t* command = Begin<true, true>(s, opCode);
  if (const HRESULT result = Finish<true>(s, command, 0); result != S_OK) return result;
  const uint8_t* data = s->longResponse + kResponseHeader;
  const uint32_t len = Get<uint32_t>(data);
  if (data[4 + len] != FastSum(data, 4 + len)) return E_CAM_CHECKSUM;
  const uint32_t n = Get<uint32_t>(data + 4);
  auto* entries = static_cast<TagEntry*>(TaskAlloc(sizeof(TagEntry) * n));
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* wire = data + 8 + 12 * i;
    TagEntry& entry = entries[i];
    std::memcpy(&entry, wire, 8);  // tag, type, count: TagEntry's first 8 bytes
    const uint32_t size = kTypeSizes[entry.type] * entry.count;
    if (size == 0) {
      entry = {};
      continue;
    }
    auto* value = static_cast<uint8_t*>(TaskAlloc(size));
    if (size <= 4)
      CopySmall(value, wire + 8, size);
    else
      std::memcpy(value, data + Get<uint32_t>(wire + 8), size);
    entry.value = value;
  }
  list->count = n;
  list->entries = entries;
  return S_OK;
}

// A text into its field with its NUL, when it has one within the field's 128 bytes;
// returns the bytes copied (0: the field is left as it was).
size_t CopyText(const uint8_t* text, char* field) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(text, 0, kTextField));
  if (!nul) return 0;
  const size_t size = static_cast<size_t>(nul - text) + 1;
  std::memcpy(field, text, size);
  return size;
}

}  // namespace

FLOOR_EXPORT HRESULT floor_physical_SnapCommand(CamSession* s, const uint16_t* snap) {
  uint8_t* command = Begin<false, false>(s, 0x901B);
  uint8_t* block = command + kCommandHeader;
  block[0] = 2;
  Put<uint16_t>(block + 1, *snap);
  block[3] = SumOf<3>(block);
  return Finish<false>(s, command, 4);
}

FLOOR_EXPORT HRESULT floor_physical_SetCamClockAdj(CamSession* s, const CamClockAdj* adjustment) {
  uint8_t* command = Begin<false, false>(s, 0x9019);
  uint8_t* block = command + kCommandHeader;
  block[0] = 6;
  Put<uint32_t>(block + 1, adjustment->adjust32);
  Put<uint16_t>(block + 5, adjustment->adjust16);
  block[7] = SumOf<7>(block);
  return Finish<false>(s, command, 8);
}

FLOOR_EXPORT HRESULT floor_physical_SetCamDataGrp1(CamSession* s, const CamDataGrp1* group) {
  return WriteGroup<22>(s, 0x9016, group, kGrp1Sizes);
}

// Group 2 sends L + 2 bytes: L, the mask and fields, the sum.
FLOOR_EXPORT HRESULT floor_physical_SetCamDataGrp2(CamSession* s, const CamDataGrp2* group) {
  return WriteGroup<20, true>(s, 0x9017, group, kGrp2Sizes);
}

FLOOR_EXPORT HRESULT floor_physical_SetCamDataGrp4(CamSession* s, const CamDataGrp4* group) {
  return WriteGroup<23>(s, 0x9024, group, kGrp4Sizes);
}

// The exchange, the short block's checksum verified (byte L + 1 against the sum of bytes
// 0 to L), then the camera's mask and the fields it marks into the record (all of them
// in one copy when it marks every field).
FLOOR_EXPORT HRESULT floor_physical_GetCamDataGrp1(CamSession* s, CamDataGrp1* group) {
  uint8_t* command = Begin<true, false>(s, 0x9012);
  if (const HRESULT result = Finish<false>(s, command, 0); result != S_OK) return result;
  const uint8_t* data = s->shortResponse + kResponseHeader;
  if (data[data[0] + 1] != Sum(data, data[0] + 1u)) return E_CAM_CHECKSUM;
  auto* record = reinterpret_cast<uint8_t*>(group);
  const uint16_t mask = Get<uint16_t>(data + 1);
  if (mask == 0xFFFF) {
    std::memcpy(record, data + 1, sizeof *group);
    return S_OK;
  }
  Put<uint16_t>(record, mask);
  uint32_t field = 2, at = 3;
#pragma GCC unroll 16
  for (unsigned bit = 0; bit < 16; ++bit) {
    if (mask & (1u << bit)) {
      for (unsigned b = 0; b < kGrp1Sizes[bit]; ++b) record[field + b] = data[at + b];
      at += kGrp1Sizes[bit];
    }
    field += kGrp1Sizes[bit];
  }
  return S_OK;
}

// The focus write's encoding: the block the call must take from the task allocator, its
// length and count, each of the caller's entries read through the list's pointer and laid
// out as its 12-byte wire entry (an inline value read through the entry's pointer, one
// of more than 4 bytes placed after the entries at the offset the entry names), the
// zeros and the block's sum in its last byte; then the exchange, and the block freed.
FLOOR_EXPORT HRESULT floor_physical_SetCamDataGroupFocus(CamSession* s, const TagEntryList* list) {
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
  uint8_t* command = Begin<false, false>(s, 0x9032);
  std::memcpy(command + kCommandHeader, block, size);
  const HRESULT result = Finish<false>(s, command, size);
  TaskFree(block);
  return result;
}

// The exchange, the checksum verified (the contract refuses a block whose sum is off, so
// every byte it covers is read once), then the list the caller receives: n from the
// block, the entry array, and for each wire entry its tag, type and count, its value's
// size from them, its value block, filled from the entry itself (up to 4 bytes) or from
// the offset it names.
FLOOR_EXPORT HRESULT floor_physical_GetCamDataGroupMovie(CamSession* s, TagEntryList* list) {
  return ReadTagList(s, 0x9033, list);
}

FLOOR_EXPORT HRESULT floor_physical_ConfigAPI(CamSession* s, TagEntryList* list) {
  return ReadTagList(s, 0x9035, list);
}

// The exchange, then k, and for each of the first min(k, capacity) entries: its offset
// from the table, its type tag up to its NUL, its
// name when its offset is not 0 (up to its NUL within 128 bytes; 128 zeros for none), its
// values, and for a "MOV" entry when there are movie records the same and its second
// text into its movie record; then the outputs.
FLOOR_EXPORT HRESULT floor_physical_GetMovieFileInfo(CamSession* s, uint32_t request,
                                                     FileInfoRecord* files, int32_t capacity,
                                                     int32_t* countOut, MovieInfoRecord* movies,
                                                     uint8_t** dataOut, uint32_t* lengthOut) {
  *lengthOut = 0;
  uint8_t* command = Begin<true, true>(s, 0x9036, &request);
  if (const HRESULT result = Finish<true>(s, command, 0); result != S_OK) return result;
  uint8_t* data = s->longResponse + kResponseHeader;
  const int32_t k = Get<int32_t>(data + kListingCountAt);
  const int32_t entries = k < capacity ? k : capacity;
  for (int32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = data + Get<uint64_t>(data + kListingTableAt + 8 * uint64_t(i));
    FileInfoRecord& file = files[i];
    for (unsigned c = 0; (file.typeTag[c] = static_cast<char>(entry[c])) != 0; ++c) {
    }
    size_t nameSize = 1;
    if (const uint64_t nameAt = Get<uint64_t>(entry + kEntryNameAt))
      nameSize = CopyText(data + nameAt, file.name);
    else
      std::memset(file.name, 0, sizeof file.name);
    file.value64 = Get<uint64_t>(entry + kEntryValue64At);
    file.value32 = Get<uint32_t>(entry + kEntryValue32At);
    if (!movies || entry[0] != 'M' || entry[1] != 'O' || entry[2] != 'V') continue;
    MovieInfoRecord& movie = movies[i];
    std::memcpy(movie.typeTag, file.typeTag, sizeof movie.typeTag);
    movie.value32 = file.value32;
    movie.value64 = file.value64;
    if (nameSize == 0) {  // the field as it was: up to its NUL, at most 127 characters
      const size_t length = strnlen(file.name, kTextField - 1);
      std::memcpy(movie.name, file.name, length);
      movie.name[length] = '\0';
    } else {
      std::memcpy(movie.name, file.name, nameSize);
    }
    CopyText(data + Get<uint64_t>(entry + kEntrySecondAt), movie.secondText);
  }
  *dataOut = data;
  *lengthOut = s->lastResponseLength < s->longResponseSize ? s->lastResponseLength
                                                           : s->longResponseSize;
  *countOut = k;
  return S_OK;
}
