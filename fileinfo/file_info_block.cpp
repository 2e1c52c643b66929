#include "fileinfo/file_info_block.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace camsdk {
namespace {

constexpr uint64_t kCountAt = 8;
constexpr uint64_t kOffsetTableAt = 16;
constexpr uint64_t kOffsetSize = 8;
constexpr uint64_t kEntrySize = 32;
constexpr uint64_t kTagSize = 4;
constexpr uint64_t kValue32At = 4;
constexpr uint64_t kValue64At = 8;
constexpr uint64_t kNameOffsetAt = 16;
constexpr uint64_t kSecondTextOffsetAt = 24;
constexpr uint64_t kTextField = 128;  // the size of name and secondText
constexpr uint32_t kMovieTag = 'M' | 'O' << 8 | 'V' << 16;  // byte 3 not tested

static_assert(sizeof(FileInfoRecord::name) == kTextField);
static_assert(sizeof(MovieInfoRecord::secondText) == kTextField);
static_assert(sizeof(FileInfoRecord::typeTag) == kTagSize);

// One entry's 32 bytes, copied out of the block by one bounded copy; what follows reads
// them at fixed places of a window whose size the compiler knows, so that no read of
// them is checked again.
struct EntryBytes {
  EntryBytes(const ByteReader& block, uint64_t at) { block.Copy(at, kEntrySize, bytes); }
  ByteReader reader() const { return ByteReader(bytes, kEntrySize); }
  uint8_t bytes[kEntrySize];
};

// The size of the type tag with its NUL, found in its 4 bytes as one word (the lowest
// byte the test marks is the first NUL); 0 for a tag with no NUL, which leaves typeTag no
// room for one.
uint64_t TagSize(uint32_t tag) {
  const uint32_t zeros = (tag - 0x01010101u) & ~tag & 0x80808080u;
  return zeros == 0 ? 0 : static_cast<uint64_t>(std::countr_zero(zeros)) / 8 + 1;
}

// A text of the block is checked without looking for its NUL when its whole 128 bytes
// lie inside the block: it then either has its NUL there or has none and leaves its field
// as it was, and neither is malformed. Only a text that the block's end cuts short is
// searched: it must have its NUL before that end.
// `wholeUpTo` is the last offset at which a text's 128 bytes lie whole inside the block
// (none when the block is shorter than that: then every text is searched).
struct TextLimit {
  explicit TextLimit(const ByteReader& block)
      : wholeUpTo(block.size() >= kTextField ? block.size() - kTextField : 0),
        any(block.size() >= kTextField) {}
  uint64_t wholeUpTo;
  bool any;
};
void CheckText(const ByteReader& block, const TextLimit& limit, uint64_t at) {
  if (limit.any && at <= limit.wholeUpTo) return;
  if (block.Find(at, kTextField, 0).at < 0) Fail(E_CAM_MALFORMED);
}

// Checks entry i, everything filling its records will read: its offset, its 32 bytes,
// its tag's NUL, its name, and (when a movie record will be filled) its second text.
void CheckEntry(const ByteReader& block, const TextLimit& limit, uint64_t entryAt,
                bool movieRecords) {
  const EntryBytes e(block, entryAt);
  const ByteReader entry = e.reader();
  const uint32_t tag = entry.U32(0);
  if (TagSize(tag) == 0) Fail(E_CAM_MALFORMED);
  if (const uint64_t nameAt = entry.U64(kNameOffsetAt); nameAt != 0) CheckText(block, limit, nameAt);
  if (movieRecords && (tag & 0xFFFFFF) == kMovieTag)
    CheckText(block, limit, entry.U64(kSecondTextOffsetAt));
}

// Copies a checked text with its NUL into a field and returns its size with the NUL; 0
// when it has no NUL within 128 bytes, which leaves the field as it was (its later bytes
// keep their contents either way).
uint64_t CopyText(const ByteReader& block, uint64_t at, char* field) {
  const ByteReader::Found nul = block.Find(at, kTextField, 0);
  if (nul.at < 0) return 0;
  const uint64_t size = static_cast<uint64_t>(nul.at) + 1;
  block.Copy(at, size, field);
  return size;
}

// Copies the text of files[i].name into movies[i].name. `nameSize` is the size with its
// NUL of what the fill just wrote there; 0 when the field was left as it was and may
// hold no NUL: then at most 127 characters are taken, and the NUL.
void CopyName(const char (&from)[kTextField], uint64_t nameSize, char (&to)[kTextField]) {
  const ByteReader name(reinterpret_cast<const uint8_t*>(from), kTextField);
  if (nameSize != 0) {
    name.Copy(0, nameSize, to);
    return;
  }
  const ByteReader::Found nul = name.Find(0, kTextField, 0);
  const uint64_t length = nul.at >= 0 ? static_cast<uint64_t>(nul.at) : kTextField - 1;
  name.Copy(0, length, to);
  to[length] = '\0';
}

// Copies the tag and its NUL (`size` bytes, 1 to 4) into typeTag; its later bytes keep
// their contents. Fixed-size moves, chosen once, rather than a loop or a call.
void CopyTag(const uint8_t (&tag)[kEntrySize], uint64_t size, char (&to)[kTagSize]) {
  switch (size) {
    case 4: std::memcpy(to, tag, 4); break;
    case 3: std::memcpy(to, tag, 3); break;
    case 2: std::memcpy(to, tag, 2); break;
    default: to[0] = static_cast<char>(tag[0]); break;
  }
}

// Fills entry i's records from a block CheckEntry passed; movies[i] too when it is a
// "MOV" entry and there are movie records.
void FillEntry(const ByteReader& block, uint64_t entryAt, uint64_t i, FileInfoRecord& file,
               MovieInfoRecord* movies) {
  const EntryBytes e(block, entryAt);
  const ByteReader entry = e.reader();
  const uint32_t tag = entry.U32(0);
  const bool fillsMovie = movies != nullptr && (tag & 0xFFFFFF) == kMovieTag;
  CopyTag(e.bytes, TagSize(tag), file.typeTag);
  uint64_t nameSize = 1;  // no name: 128 zero bytes, a text of one NUL
  if (const uint64_t nameAt = entry.U64(kNameOffsetAt); nameAt != 0)
    nameSize = CopyText(block, nameAt, file.name);
  else
    std::memset(file.name, 0, sizeof file.name);
  file.value64 = entry.U64(kValue64At);
  file.value32 = entry.U32(kValue32At);
  if (!fillsMovie) return;
  MovieInfoRecord& movie = movies[i];
  std::memcpy(movie.typeTag, file.typeTag, sizeof movie.typeTag);
  movie.value32 = file.value32;
  movie.value64 = file.value64;
  CopyName(file.name, nameSize, movie.name);
  CopyText(block, entry.U64(kSecondTextOffsetAt), movie.secondText);
}

// Calls visit(i, offset of entry i) for the first `entries` entries. The offset table is
// taken a slice of 64 offsets at a time, each slice by one bounded copy, and read in place.
template <class Visit>
void ForEachEntry(const ByteReader& block, uint64_t entries, Visit visit) {
  constexpr uint64_t kSlice = 64;
  uint8_t slice[kSlice * kOffsetSize];
  for (uint64_t first = 0; first < entries; first += kSlice) {
    const uint64_t n = std::min(kSlice, entries - first);
    block.Copy(kOffsetTableAt + kOffsetSize * first, kOffsetSize * n, slice);
    const ByteReader offsets(slice, sizeof slice);
    for (uint64_t j = 0; j < n; ++j) visit(first + j, offsets.U64(kOffsetSize * j));
  }
}

}  // namespace

int32_t DecodeFileInfoBlock(const ByteReader& block, FileInfoRecord* files, int32_t capacity,
                            MovieInfoRecord* movies) {
  const int32_t k = block.I32(kCountAt);
  const auto entries = static_cast<uint64_t>(std::max(0, std::min(k, capacity)));
  const bool movieRecords = movies != nullptr;

  const TextLimit limit(block);
  ForEachEntry(block, entries,
               [&](uint64_t, uint64_t at) { CheckEntry(block, limit, at, movieRecords); });

  ForEachEntry(block, entries,
               [&](uint64_t i, uint64_t at) { FillEntry(block, at, i, files[i], movies); });
  return k;
}

}  // namespace camsdk
