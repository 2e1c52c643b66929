// The camera answers the benchmarks are given, built by a small encoder of the bench's
// own (it shares nothing with the SDK's codecs), and, beside each answer, where in it lie
// the bytes a read must copy into the caller's records, so that the physical floor can
// copy them without decoding anything.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camsdk.h"
#include "bench/floors/floors.h"

namespace camsdk_bench {

// Settings group 1 with every field present: L = 20, mask 0xFFFF, the 18 field bytes,
// the checksum. The record's mask and fields are read-data bytes 1 to 20.
std::vector<uint8_t> Grp1Answer();
inline constexpr uint32_t kGrp1RecordAt = 1;

// The block a settings group write sends for a record with every field present: L, the
// record's mask and fields as they stand, zeros, and the checksum in the last byte.
template <class Record>
std::vector<uint8_t> FullGroupBlock(const Record& record, size_t blockSize);

// A tag list of `entries` entries cycling through four kinds: LONG x1 and SHORT x2 (4
// bytes, inline), RATIONAL x1 (8 bytes) and ASCII x16 (16 bytes), out of line.
struct TagAnswer {
  std::vector<uint8_t> readData;
  std::vector<TagPlan> entries;
};
TagAnswer TagListAnswer(uint32_t entries);
// A tag list of one UNDEFINED entry whose value is `valueBytes` bytes, out of line.
TagAnswer TagValueAnswer(uint32_t valueBytes);

// A list for the focus write: `entries` LONG entries, each with its 4-byte value inline.
struct FocusList {
  std::vector<uint32_t> values;
  std::vector<TagEntry> entries;  // pointing into values
  TagEntryList list() { return {static_cast<uint32_t>(entries.size()), entries.data()}; }
};
FocusList FocusListOf(uint32_t entries);

// A file listing of `files` files, each with a name; every fourth (from the first) is a
// movie with a second text. Texts are given with their NUL.
struct FileAnswer {
  std::vector<uint8_t> readData;
  std::vector<FilePlan> files;
};
FileAnswer FileListingAnswer(uint32_t files);

template <class Record>
std::vector<uint8_t> FullGroupBlock(const Record& record, size_t blockSize) {
  std::vector<uint8_t> block(blockSize, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  block[0] = static_cast<uint8_t>(sizeof record);  // the mask and every field
  std::copy(bytes, bytes + sizeof record, block.begin() + 1);
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < blockSize; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  block.back() = sum;
  return block;
}

}  // namespace camsdk_bench
