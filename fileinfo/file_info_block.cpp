#include "fileinfo/file_info_block.h"

#include <algorithm>
#include <cstring>
#include <optional>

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
constexpr uint8_t kMovieTag[] = {'M', 'O', 'V'};

static_assert(sizeof(FileInfoRecord::name) == kTextField);
static_assert(sizeof(MovieInfoRecord::secondText) == kTextField);
static_assert(sizeof(FileInfoRecord::typeTag) == kTagSize);

// A text of the block is checked without looking for its NUL when its whole 128 bytes
// lie inside the block: it then either has its NUL there or has none and leaves its field
// as it was, and neither is malformed. Only a text that the block's end cuts short is
// searched: it must have its NUL before that end.
void CheckText(const ByteReader& block, uint64_t at) {
  if (block.Has(at, kTextField)) return;
  if (block.Find(at, kTextField, 0).at < 0) Fail(E_CAM_MALFORMED);
}

// The size, with its NUL, of a text CheckText passed; none when it has no NUL within 128
// bytes. Nothing here can fail: CheckText made sure the text has its NUL before the
// block's end, or its whole 128 bytes inside it.
std::optional<uint64_t> TextSize(const ByteReader& block, uint64_t at) {
  const ByteReader::Found nul = block.Find(at, kTextField, 0);
  if (nul.at < 0) return std::nullopt;
  return static_cast<uint64_t>(nul.at) + 1;
}

// The size of the type tag with its NUL; a tag of 4 characters leaves typeTag no room
// for the NUL, and is malformed.
uint64_t TagSize(const ByteReader& entry) {
  for (uint64_t i = 0; i < kTagSize; ++i)
    if (entry.U8(i) == 0) return i + 1;
  Fail(E_CAM_MALFORMED);
}

// Where the pieces of one entry lie: everything filling its records will read.
struct Entry {
  ByteReader bytes;                // its 32 bytes
  uint64_t tagSize;                // the type tag with its NUL
  std::optional<uint64_t> nameAt;  // none: the entry has no name
  bool fillsMovie;                 // a "MOV" entry, and there are movie records to fill
  uint64_t secondTextAt;           // read only when fillsMovie
};

// Locates entry i, raising E_CAM_MALFORMED for any piece outside the block. The checking
// pass and the filling pass both go through here, so they cannot disagree. Inlined into
// both, so that the checking pass keeps nothing of what it locates.
[[gnu::always_inline]] inline Entry Locate(const ByteReader& block, int32_t i, bool movieRecords) {
  const uint64_t entryAt = block.U64(kOffsetTableAt + kOffsetSize * static_cast<uint64_t>(i));
  const ByteReader bytes = block.Sub(entryAt, kEntrySize);
  Entry e{bytes, TagSize(bytes), std::nullopt, false, 0};

  if (const uint64_t nameAt = bytes.U64(kNameOffsetAt); nameAt != 0) {
    CheckText(block, nameAt);
    e.nameAt = nameAt;
  }

  const bool isMovie = bytes.U8(0) == kMovieTag[0] && bytes.U8(1) == kMovieTag[1] &&
                       bytes.U8(2) == kMovieTag[2];  // case-sensitive; byte 3 not tested
  e.fillsMovie = isMovie && movieRecords;
  if (e.fillsMovie) {
    e.secondTextAt = bytes.U64(kSecondTextOffsetAt);
    CheckText(block, e.secondTextAt);
  }
  return e;
}

// Copies a checked text with its NUL into a field; the field's later bytes keep their
// contents. A text without a NUL within the field leaves the field as it was.
void CopyText(const ByteReader& block, uint64_t at, char* field) {
  if (const std::optional<uint64_t> size = TextSize(block, at)) block.Copy(at, *size, field);
}

// Copies the text of files[i].name into movies[i].name. `nameSize` is the size with its
// NUL of what the fill just wrote there; none when the field was left as it was and may
// hold no NUL: then at most 127 characters are taken, and the NUL.
void CopyName(const char (&from)[kTextField], std::optional<uint64_t> nameSize,
              char (&to)[kTextField]) {
  const ByteReader name(reinterpret_cast<const uint8_t*>(from), kTextField);
  if (nameSize) {
    name.Copy(0, *nameSize, to);
    return;
  }
  const ByteReader::Found nul = name.Find(0, kTextField, 0);
  const uint64_t length = nul.at >= 0 ? static_cast<uint64_t>(nul.at) : kTextField - 1;
  name.Copy(0, length, to);
  to[length] = '\0';
}

void FillMovie(const ByteReader& block, const Entry& e, const FileInfoRecord& file,
               std::optional<uint64_t> nameSize, MovieInfoRecord& movie) {
  std::memcpy(movie.typeTag, file.typeTag, sizeof movie.typeTag);
  movie.value32 = file.value32;
  movie.value64 = file.value64;
  CopyName(file.name, nameSize, movie.name);
  CopyText(block, e.secondTextAt, movie.secondText);
}

void Fill(const ByteReader& block, const Entry& e, FileInfoRecord& file, MovieInfoRecord* movie) {
  // The tag and its NUL, at most 4 bytes: byte by byte rather than through a call.
  for (uint64_t i = 0; i < e.tagSize; ++i) file.typeTag[i] = static_cast<char>(e.bytes.U8(i));
  std::optional<uint64_t> nameSize = 1;  // no name: 128 zero bytes, a text of one NUL
  if (e.nameAt) {
    nameSize = TextSize(block, *e.nameAt);
    if (nameSize) block.Copy(*e.nameAt, *nameSize, file.name);
  } else {
    std::memset(file.name, 0, sizeof file.name);
  }
  file.value64 = e.bytes.U64(kValue64At);
  file.value32 = e.bytes.U32(kValue32At);
  if (e.fillsMovie) FillMovie(block, e, file, nameSize, *movie);
}

}  // namespace

int32_t DecodeFileInfoBlock(const ByteReader& block, FileInfoRecord* files, int32_t capacity,
                            MovieInfoRecord* movies) {
  const int32_t k = block.I32(kCountAt);
  const int32_t entries = std::max(0, std::min(k, capacity));
  const bool movieRecords = movies != nullptr;

  for (int32_t i = 0; i < entries; ++i) Locate(block, i, movieRecords);  // raises, or all fit

  for (int32_t i = 0; i < entries; ++i)
    Fill(block, Locate(block, i, movieRecords), files[i], movieRecords ? &movies[i] : nullptr);
  return k;
}

}  // namespace camsdk
