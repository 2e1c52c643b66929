#include "file_info_block.h"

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

// A text of the block: where it starts and its size with its NUL, or no size when it has
// no NUL within its first `limit` bytes.
struct Text {
  uint64_t at = 0;
  std::optional<uint64_t> size;
};

// The text at `at`. One that reaches the end of `bytes` before its NUL, and before its
// `limit`-th byte, is malformed.
Text TextAt(const ByteReader& bytes, uint64_t at, uint64_t limit) {
  const ByteReader::Found nul = bytes.Find(at, limit, 0);
  if (nul.at >= 0) return {at, static_cast<uint64_t>(nul.at) + 1};
  if (nul.reachedEnd) Fail(E_CAM_MALFORMED);
  return {at, std::nullopt};
}

// Where the pieces of one entry lie: everything filling its records will read.
struct Entry {
  ByteReader bytes;            // its 32 bytes
  uint64_t tagSize;            // the type tag with its NUL
  std::optional<Text> name;    // none: the entry has no name
  bool fillsMovie;             // a "MOV" entry, and there are movie records to fill
  Text secondText;             // located only when fillsMovie
};

// Locates entry i, raising E_CAM_MALFORMED for any piece outside the block. The checking
// pass and the filling pass both go through here, so they cannot disagree.
Entry Locate(const ByteReader& block, int32_t i, bool movieRecords) {
  const uint64_t entryAt = block.U64(kOffsetTableAt + kOffsetSize * static_cast<uint64_t>(i));
  Entry e{block.Sub(entryAt, kEntrySize), 0, std::nullopt, false, {}};

  const Text tag = TextAt(e.bytes, 0, kTagSize);
  if (!tag.size) Fail(E_CAM_MALFORMED);  // 4 characters: no room for the NUL in typeTag
  e.tagSize = *tag.size;

  if (const uint64_t nameAt = e.bytes.U64(kNameOffsetAt); nameAt != 0)
    e.name = TextAt(block, nameAt, kTextField);

  const bool isMovie = e.bytes.U8(0) == kMovieTag[0] && e.bytes.U8(1) == kMovieTag[1] &&
                       e.bytes.U8(2) == kMovieTag[2];  // case-sensitive; byte 3 not tested
  e.fillsMovie = isMovie && movieRecords;
  if (e.fillsMovie) e.secondText = TextAt(block, e.bytes.U64(kSecondTextOffsetAt), kTextField);
  return e;
}

// Copies a text with its NUL into a field; the field's later bytes keep their contents. A
// text without a NUL within the field leaves the field as it was.
void CopyText(const ByteReader& block, const Text& text, char* field) {
  if (text.size) block.Copy(text.at, *text.size, field);
}

// Copies the text of a name field, which may hold no NUL (a name left as it was), into
// another: at most 127 characters, then the NUL.
void CopyName(const char (&from)[kTextField], char (&to)[kTextField]) {
  const ByteReader name(reinterpret_cast<const uint8_t*>(from), kTextField);
  const ByteReader::Found nul = name.Find(0, kTextField, 0);
  const uint64_t length = nul.at >= 0 ? static_cast<uint64_t>(nul.at) : kTextField - 1;
  name.Copy(0, length, to);
  to[length] = '\0';
}

void FillMovie(const ByteReader& block, const Entry& e, const FileInfoRecord& file,
               MovieInfoRecord& movie) {
  std::memcpy(movie.typeTag, file.typeTag, sizeof movie.typeTag);
  movie.value32 = file.value32;
  movie.value64 = file.value64;
  CopyName(file.name, movie.name);
  CopyText(block, e.secondText, movie.secondText);
}

void Fill(const ByteReader& block, const Entry& e, FileInfoRecord& file, MovieInfoRecord* movie) {
  e.bytes.Copy(0, e.tagSize, file.typeTag);
  if (e.name)
    CopyText(block, *e.name, file.name);
  else
    std::memset(file.name, 0, sizeof file.name);
  file.value64 = e.bytes.U64(kValue64At);
  file.value32 = e.bytes.U32(kValue32At);
  if (e.fillsMovie) FillMovie(block, e, file, *movie);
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
