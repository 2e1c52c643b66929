// The camera answers the benchmarks are given, built by a small encoder of the bench's
// own (it shares nothing with the SDK's codecs), and, beside each answer, where in it lie
// the bytes a read must copy into the caller's records (for comparing what the sides
// left; the floors decode the answers themselves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "camsdk.h"

namespace camsdk_bench {

// Where one entry of a tag-list answer lies in the read data (for comparing lists; no
// floor is given it).
struct TagPlan {
  uint32_t entryAt;  // the wire entry: tag, type, count, as TagEntry lays them out
  uint32_t valueAt;  // the value's bytes
  uint32_t valueSize;
};

// Where one file of a listing lies in the read data.
struct TextAt {
  uint32_t at;
  uint32_t size;  // with its NUL
};
struct FilePlan {
  uint32_t entryAt;  // type tag, value32, value64 at +0, +4, +8
  TextAt tag, name, second;
  bool movie;
};

// Settings group 1 with every field present: L = 20, mask 0xFFFF, the 18 field bytes,
// the checksum.
std::vector<uint8_t> Grp1Answer();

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

}  // namespace camsdk_bench
