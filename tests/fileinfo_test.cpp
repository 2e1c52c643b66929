// The movie file listing, through the built library: the command, the decoding of the
// answer into the file and movie records, the answers it refuses without writing
// anything, and a round trip against the simulated camera.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scripted_device.h"
#include "testing/sdk.h"
#include "sim/camera/sim_camera.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;
using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// ---------------------------------------------------------------------------------
// The answer: a FileInfoBlock laid out as the wire format says (header, offset table,
// 32-byte entries, then the texts in entry order, name before second text).

// One entry as the camera sends it. Texts are sent byte for byte as written here: they
// carry a NUL only where the test writes one.
struct Entry {
  std::string tag = "JPG\0"s;  // the 4 tag bytes
  uint32_t value32 = 0;
  uint64_t value64 = 0;
  std::optional<std::string> name;  // none: name offset 0
  std::string second = "\0"s;       // empty: no bytes, its offset is the end of the block
};

struct Block {
  Bytes bytes;

  uint64_t size() const { return bytes.size(); }
  uint64_t Get64(uint64_t at) const {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + i];
    return v;
  }
  void Put64(uint64_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint64_t EntryAt(size_t i) const { return Get64(16 + 8 * i); }
  void SetTag(size_t i, const std::string& tag) {
    std::memcpy(&bytes[EntryAt(i)], tag.data(), 4);
  }
  void SetName(size_t i, uint64_t at) { Put64(EntryAt(i) + 16, at); }
  void SetSecond(size_t i, uint64_t at) { Put64(EntryAt(i) + 24, at); }
  // Appends `text` as it stands and returns its offset.
  uint64_t Append(const std::string& text) {
    const uint64_t at = size();
    bytes.insert(bytes.end(), text.begin(), text.end());
    return at;
  }
};

void PutLe(Bytes& out, uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Block Encode(const std::vector<Entry>& entries, std::optional<int32_t> k = std::nullopt) {
  const uint64_t n = entries.size();
  Block b;
  b.bytes.assign(8, 0);
  PutLe(b.bytes, static_cast<uint32_t>(k.value_or(static_cast<int32_t>(n))), 4);
  PutLe(b.bytes, 0, 4);
  for (uint64_t i = 0; i < n; ++i) PutLe(b.bytes, 16 + 8 * n + 32 * i, 8);
  std::string texts;
  const uint64_t textsAt = 16 + 40 * n;
  for (const Entry& e : entries) {
    b.bytes.insert(b.bytes.end(), e.tag.begin(), e.tag.begin() + 4);
    PutLe(b.bytes, e.value32, 4);
    PutLe(b.bytes, e.value64, 8);
    PutLe(b.bytes, e.name ? textsAt + texts.size() : 0, 8);
    if (e.name) texts += *e.name;
    PutLe(b.bytes, textsAt + texts.size(), 8);
    texts += e.second;
  }
  b.Append(texts);
  return b;
}

// ---------------------------------------------------------------------------------
// The call: every output starts out holding a pattern, so a test sees exactly what was
// written.

constexpr uint8_t kFilePattern = 0xA5;
constexpr uint8_t kMoviePattern = 0x5A;
constexpr int32_t kCountUnset = 0x7EADBEEF;
constexpr uint32_t kLengthUnset = 0xDEADBEEF;
uint8_t unsetTarget;

struct Listing {
  explicit Listing(size_t records) : files(records), movies(records) {
    std::memset(files.data(), kFilePattern, files.size() * sizeof(FileInfoRecord));
    std::memset(movies.data(), kMoviePattern, movies.size() * sizeof(MovieInfoRecord));
  }

  HRESULT Call(CamSession* session, int32_t capacity, bool withMovies = true,
               uint32_t request = 0) {
    return GetMovieFileInfo()(session, request, files.data(), capacity, &count,
                              withMovies ? movies.data() : nullptr, &data, &length);
  }

  std::vector<FileInfoRecord> files;
  std::vector<MovieInfoRecord> movies;
  int32_t count = kCountUnset;
  uint8_t* data = &unsetTarget;
  uint32_t length = kLengthUnset;
};

// A scripted camera answering with `block`.
struct Scripted {
  explicit Scripted(const Block& block, BufferSizes sizes = {}) : session(device.device(), sizes) {
    device.AnswerWith(block.bytes);
  }
  CamSession* get() { return session.get(); }
  ScriptedDevice device;
  TestSession session;
};

template <class T>
Bytes BytesOf(const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return Bytes(p, p + sizeof value);
}
template <class T>
Bytes BytesOf(const std::vector<T>& values) {
  const auto* p = reinterpret_cast<const uint8_t*>(values.data());
  return Bytes(p, p + values.size() * sizeof(T));
}
// A field of `size` bytes: `text` as it stands, then the pattern the field held before.
Bytes Field(const std::string& text, uint8_t pattern, size_t size = 128) {
  Bytes b(text.begin(), text.end());
  b.resize(size, pattern);
  return b;
}

bool Untouched(const FileInfoRecord& r) { return BytesOf(r) == Bytes(sizeof r, kFilePattern); }
bool Untouched(const MovieInfoRecord& r) { return BytesOf(r) == Bytes(sizeof r, kMoviePattern); }
bool AllUntouched(const Listing& out) {
  for (const auto& f : out.files)
    if (!Untouched(f)) return false;
  for (const auto& m : out.movies)
    if (!Untouched(m)) return false;
  return true;
}

// Three entries, the last a movie: the base of the malformed answers.
Block ThreeEntries() {
  return Encode({
      {"JPG\0"s, 1, 10, "CAM_0001.JPG\0"s, "6000x4000\0"s},
      {"JPG\0"s, 2, 20, "CAM_0002.JPG\0"s, "6000x4000\0"s},
      {"MOV\0"s, 3, 30, "CAM_0003.MOV\0"s, "3840x2160\0"s},
  });
}

// ---------------------------------------------------------------------------------

TEST(FileInfo, SendsTheRequestAsTheOneParameterOfALongRead) {
  Scripted camera(ThreeEntries());
  camera.session->longPairInUse = 0;
  Listing out(3);
  ASSERT_EQ(out.Call(camera.get(), 3, true, 0x89ABCDEF), S_OK);

  ASSERT_EQ(camera.device.calls.size(), 1u);
  const EscapeCall& call = camera.device.calls[0];
  const Bytes expected = {
      0x36, 0x90,                                      // OpCode
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // SessionId, TransactionId
      0xEF, 0xCD, 0xAB, 0x89,                          // Params[0]: the request
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00,              // Params[1..4]
      0x01, 0x00, 0x00, 0x00,  // NumParams
      0x03, 0x00, 0x00, 0x00,  // NextPhase: read data
  };
  EXPECT_EQ(call.command, expected);
  EXPECT_EQ(call.code, 0x100u);
  EXPECT_EQ(call.out, camera.session->longResponse);
  EXPECT_EQ(call.outSize, camera.session->longResponseSize);
  EXPECT_EQ(camera.session->lastCommandLength, 38u);
  EXPECT_EQ(camera.session->longPairInUse, 1u);
}

TEST(FileInfo, DecodesAnAnswerWrittenOutByteByByte) {
  const Bytes answer = {
      // header: 8 unused bytes, k = 2, 4 unused bytes
      0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x02, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE,
      0xEE,
      // the entries' offsets: 32 and 64
      0x20, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0,
      // entry 0: "JPG", 0x11223344, 0x0102030405060708, name at 96, second text 0 (unread)
      'J', 'P', 'G', 0, 0x44, 0x33, 0x22, 0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
      0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // entry 1: "MOV", 7, 0x100000000, no name, second text at 101
      'M', 'O', 'V', 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x65,
      0, 0, 0, 0, 0, 0, 0,
      // texts: "CAM1" at 96, "HD" at 101
      'C', 'A', 'M', '1', 0, 'H', 'D', 0};
  Scripted camera(Block{answer});
  Listing out(3);
  ASSERT_EQ(out.Call(camera.get(), 3), S_OK);

  EXPECT_EQ(out.count, 2);
  EXPECT_EQ(out.data, camera.session->longResponse + 30);
  EXPECT_EQ(Bytes(out.data, out.data + answer.size()), answer);
  EXPECT_EQ(out.length, 30 + answer.size());

  const FileInfoRecord& jpg = out.files[0];
  EXPECT_EQ(BytesOf(jpg.typeTag), Field("JPG\0"s, kFilePattern, 4));
  EXPECT_EQ(jpg.value32, 0x11223344u);
  EXPECT_EQ(jpg.value64, 0x0102030405060708u);
  EXPECT_EQ(BytesOf(jpg.name), Field("CAM1\0"s, kFilePattern));
  EXPECT_TRUE(Untouched(out.movies[0]));

  const FileInfoRecord& mov = out.files[1];
  EXPECT_EQ(BytesOf(mov.typeTag), Field("MOV\0"s, kFilePattern, 4));
  EXPECT_EQ(mov.value32, 7u);
  EXPECT_EQ(mov.value64, 0x100000000u);
  EXPECT_EQ(BytesOf(mov.name), Bytes(128, 0));
  const MovieInfoRecord& movie = out.movies[1];
  EXPECT_EQ(BytesOf(movie.typeTag), Field("MOV\0"s, kMoviePattern, 4));
  EXPECT_EQ(movie.value32, 7u);
  EXPECT_EQ(movie.value64, 0x100000000u);
  EXPECT_EQ(BytesOf(movie.name), Field("\0"s, kMoviePattern));
  EXPECT_EQ(BytesOf(movie.secondText), Field("HD\0"s, kMoviePattern));

  EXPECT_TRUE(Untouched(out.files[2]));
  EXPECT_TRUE(Untouched(out.movies[2]));
  EXPECT_TRUE(camera.session.GuardsIntact());
}

TEST(FileInfo, WritesOnlyTheRecordsWithinCapacity) {
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < 5; ++i)
    entries.push_back({"JPG\0"s, 100 + i, 1000 + i, "F" + std::to_string(i) + "\0"s});
  Scripted camera(Encode(entries));
  Listing out(5);
  ASSERT_EQ(out.Call(camera.get(), 3), S_OK);
  EXPECT_EQ(out.count, 5);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.files[i].value32, 100 + i);
    EXPECT_EQ(out.files[i].value64, 1000 + i);
    EXPECT_STREQ(out.files[i].name, ("F" + std::to_string(i)).c_str());
  }
  EXPECT_TRUE(Untouched(out.files[3]));
  EXPECT_TRUE(Untouched(out.files[4]));
}

TEST(FileInfo, WritesNoRecordWhenThereIsNothingToTake) {
  const std::vector<Entry> two = {{"JPG\0"s, 1, 1, "A\0"s}, {"MOV\0"s, 2, 2, "B\0"s}};
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::optional<int32_t> k;
    int32_t capacity;
  } cases[] = {
      {"k = 0", {}, 0, 2},
      {"negative k", {}, -1, 2},
      {"the most negative k", {}, INT32_MIN, 2},
      {"capacity 0", two, std::nullopt, 0},
      {"negative capacity", two, std::nullopt, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Block block = Encode(c.entries, c.k);
    Scripted camera(block);
    Listing out(2);
    ASSERT_EQ(out.Call(camera.get(), c.capacity), S_OK);
    EXPECT_EQ(out.count, c.k.value_or(static_cast<int32_t>(c.entries.size())));
    EXPECT_EQ(out.data, camera.session->longResponse + 30);
    EXPECT_EQ(out.length, 30 + block.size());
    EXPECT_TRUE(AllUntouched(out));
  }
}

// Each text is copied with its NUL and nothing after it; the type tag is a text too.
TEST(FileInfo, CopiesTextsWithTheirNulOnly) {
  const std::string name127 = std::string(127, 'n') + "\0"s;
  struct Case {
    const char* name;
    std::optional<std::string> sent;
    Bytes field;
  } cases[] = {
      {"a name", "CAM1\0"s, Field("CAM1\0"s, kFilePattern)},
      {"an empty name", "\0"s, Field("\0"s, kFilePattern)},
      {"no name: the whole field is cleared", std::nullopt, Bytes(128, 0)},
      {"127 characters and the NUL", name127, Field(name127, kFilePattern)},
      {"128 characters that end the data, no NUL: left as it was", std::string(128, 'n'),
       Field("", kFilePattern)},
      {"the NUL as the 129th byte: left as it was", std::string(128, 'n') + "\0"s,
       Field("", kFilePattern)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is the block's last text, so a name without a NUL ends the data.
    Scripted camera(Encode({{"JP\0X"s, 0x01020304, 0x0506070809, c.sent, ""}}));
    Listing out(1);
    ASSERT_EQ(out.Call(camera.get(), 1), S_OK);
    EXPECT_EQ(BytesOf(out.files[0].name), c.field);
    EXPECT_EQ(BytesOf(out.files[0].typeTag), Field("JP\0"s, kFilePattern, 4));
    EXPECT_EQ(out.files[0].value32, 0x01020304u);
    EXPECT_EQ(out.files[0].value64, 0x0506070809u);
  }
}

Block MovieEntries() {
  Block b = Encode({
      {"mov\0"s, 10, 100, "lower.mov\0"s, "x\0"s},
      {"JPG\0"s, 11, 101, "STILL.JPG\0"s, "y\0"s},
      {"MOV\0"s, 12, 102, "CLIP.MOV\0"s, "4K 25p\0"s},
      {"MOV\0"s, 13, 103, std::nullopt, "unused\0"s},
      {"MOV\0"s, 14, 104, "LONG.MOV\0"s, std::string(128, 's') + "\0"s},
      {"MOV\0"s, 15, 105, std::string(128, 'n'), "z\0"s},  // a name with no NUL in 128 bytes
  });
  b.SetSecond(3, 0);  // 0 is an offset like any other: the block's first bytes
  std::memcpy(b.bytes.data(), "HDR", 4);
  return b;
}

TEST(FileInfo, FillsMovieRecordsForMovEntriesOnly) {
  Scripted camera(MovieEntries());
  Listing out(6);
  ASSERT_EQ(out.Call(camera.get(), 6), S_OK);
  EXPECT_EQ(out.count, 6);

  // "mov" in lower case and "JPG" fill no movie record.
  EXPECT_TRUE(Untouched(out.movies[0]));
  EXPECT_TRUE(Untouched(out.movies[1]));
  EXPECT_STREQ(out.files[0].name, "lower.mov");

  const MovieInfoRecord& clip = out.movies[2];
  EXPECT_EQ(BytesOf(clip.typeTag), Bytes({'M', 'O', 'V', 0}));
  EXPECT_EQ(clip.value32, 12u);
  EXPECT_EQ(clip.value64, 102u);
  EXPECT_EQ(BytesOf(clip.name), Field("CLIP.MOV\0"s, kMoviePattern));
  EXPECT_EQ(BytesOf(clip.secondText), Field("4K 25p\0"s, kMoviePattern));

  // Without a name: files[3].name is all zero, movies[3].name gets a single NUL.
  EXPECT_EQ(BytesOf(out.files[3].name), Bytes(128, 0));
  EXPECT_EQ(BytesOf(out.movies[3].name), Field("\0"s, kMoviePattern));
  EXPECT_EQ(BytesOf(out.movies[3].secondText), Field("HDR\0"s, kMoviePattern));
  EXPECT_EQ(out.movies[3].value32, 13u);

  // A second text without a NUL in 128 bytes leaves secondText as it was.
  EXPECT_EQ(BytesOf(out.movies[4].name), Field("LONG.MOV\0"s, kMoviePattern));
  EXPECT_EQ(BytesOf(out.movies[4].secondText), Field("", kMoviePattern));

  // A name left as it was, with no NUL, reaches movies[5].name cut to 127 bytes and a NUL.
  EXPECT_EQ(BytesOf(out.files[5].name), Field("", kFilePattern));
  Bytes bounded(127, kFilePattern);
  bounded.push_back(0);
  EXPECT_EQ(BytesOf(out.movies[5].name), bounded);
  EXPECT_EQ(BytesOf(out.movies[5].secondText), Field("z\0"s, kMoviePattern));
  EXPECT_EQ(out.movies[5].value64, 105u);
}

TEST(FileInfo, WithoutMovieRecordsFillsTheFilesAlone) {
  Scripted withMovies(MovieEntries());
  Listing expected(6);
  ASSERT_EQ(expected.Call(withMovies.get(), 6), S_OK);

  Scripted camera(MovieEntries());
  Listing out(6);
  ASSERT_EQ(out.Call(camera.get(), 6, /*withMovies=*/false), S_OK);
  EXPECT_EQ(out.count, 6);
  EXPECT_EQ(BytesOf(out.files), BytesOf(expected.files));
}

// Bytes that will not be read are not checked: an answer spoiled only there is accepted.
TEST(FileInfo, ChecksOnlyWhatItWillRead) {
  struct Case {
    const char* name;
    void (*spoil)(Block&);
    int32_t capacity;
    bool withMovies;
  } cases[] = {
      {"an entry past capacity points outside", [](Block& b) { b.Put64(16 + 16, ~0ull); }, 2,
       true},
      {"k counts more entries than the offset table holds", [](Block& b) { b.bytes[8] = 9; }, 3,
       true},
      {"a still's second text points outside", [](Block& b) { b.SetSecond(0, ~0ull); }, 3, true},
      {"a movie's second text points outside, and there are no movie records",
       [](Block& b) { b.SetSecond(2, ~0ull); }, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block block = ThreeEntries();
    c.spoil(block);
    Scripted camera(block);
    Listing out(3);
    EXPECT_EQ(out.Call(camera.get(), c.capacity, c.withMovies), S_OK);
    EXPECT_EQ(out.count, block.bytes[8]);
    EXPECT_STREQ(out.files[0].name, "CAM_0001.JPG");
  }
}

// Each refused with nothing written. The fault sits in the last entry within capacity, so
// records written before the whole answer was checked would show.
TEST(FileInfo, RefusesMalformedAnswersWritingNothing) {
  struct Case {
    const char* name;
    void (*spoil)(Block&);
    uint32_t countCut = 0;   // the escape reports this many bytes fewer than it wrote
    uint32_t bufferCut = 0;  // the long response buffer is this many bytes short
  } cases[] = {
      {"no room for k", [](Block& b) { b.bytes.resize(11); }},
      {"an offset table longer than the data",
       [](Block& b) {
         // k = 3; entries 0 and 1 both at offset 0 (the header read as an entry: "JPG",
         // no name, second text at 0); the offset of entry 2 is cut short.
         b.bytes = {'J', 'P', 'G', 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
       }},
      {"an entry offset past the data", [](Block& b) { b.Put64(16 + 16, b.size()); }},
      {"an entry running off the end", [](Block& b) { b.Put64(16 + 16, b.size() - 31); }},
      {"an entry offset that wraps", [](Block& b) { b.Put64(16 + 16, ~0ull - 15); }},
      {"a name offset past the data", [](Block& b) { b.SetName(2, b.size()); }},
      {"a name offset that wraps", [](Block& b) { b.SetName(2, ~0ull); }},
      {"a name running off the end", [](Block& b) { b.SetName(2, b.Append("CAM")); }},
      {"a 4-character type tag", [](Block& b) { b.SetTag(2, "MOVE"); }},
      {"a movie's second text offset past the data", [](Block& b) { b.SetSecond(2, b.size()); }},
      {"a movie's second text running off the end",
       [](Block& b) { b.SetSecond(2, b.Append("4K")); }},
      {"the last text's NUL past the escape's count", [](Block&) {}, 1, 0},
      {"the last text's NUL past the long response buffer", [](Block&) {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block block = ThreeEntries();
    c.spoil(block);
    const uint32_t answered = 30 + static_cast<uint32_t>(block.size());
    Scripted camera(block, {.longResponse = answered - c.bufferCut});
    camera.device.reportedCount = answered - c.countCut;
    Listing out(3);
    EXPECT_EQ(out.Call(camera.get(), 3), E_CAM_MALFORMED);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.count, kCountUnset);
    EXPECT_EQ(out.data, &unsetTarget);
    EXPECT_TRUE(AllUntouched(out));
    EXPECT_TRUE(camera.session.GuardsIntact());
  }
}

// *lengthOut is the escape's count, but never more than the buffer holds: a host reading
// *lengthOut - 30 bytes from *dataOut stays inside the buffer. The session keeps the
// count as reported, and decoding stays within the buffer.
TEST(FileInfo, ReportsNoLengthPastTheBuffer) {
  const uint32_t answered = static_cast<uint32_t>(30 + ThreeEntries().size());
  struct Case {
    uint32_t reported;
    uint32_t lengthOut;
  } cases[] = {{0xFFFFFFFF, 4096}, {4097, 4096}, {4096, 4096}, {answered, answered}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    Scripted camera(ThreeEntries());
    camera.device.reportedCount = c.reported;
    Listing out(3);
    ASSERT_EQ(out.Call(camera.get(), 3), S_OK);
    EXPECT_STREQ(out.movies[2].secondText, "3840x2160");
    EXPECT_EQ(out.length, c.lengthOut);
    EXPECT_EQ(out.data, camera.session->longResponse + 30);
    EXPECT_EQ(camera.session->lastResponseLength, c.reported);
  }
}

TEST(FileInfo, FailedExchangesLeaveOnlyLengthOutZero) {
  struct Case {
    const char* name;
    void (*setUp)(Scripted&);
    HRESULT expected;
  } cases[] = {
      {"S_FALSE decodes nothing", [](Scripted& c) { c.device.result = S_FALSE; }, S_FALSE},
      {"the camera is busy", [](Scripted& c) { c.device.response[0] = 0x19; },
       static_cast<HRESULT>(0xA0002019)},
      {"the escape fails",
       [](Scripted& c) {
         c.device.result = E_FAIL;
         c.device.reportedCount = 99;
       },
       E_FAIL},
      {"no long response buffer", [](Scripted& c) { c.session->longResponse = nullptr; }, E_FAIL},
      {"no long command buffer", [](Scripted& c) { c.session->longCommand = nullptr; }, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted camera(ThreeEntries());
    c.setUp(camera);
    Listing out(3);
    EXPECT_EQ(out.Call(camera.get(), 3), c.expected);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.count, kCountUnset);
    EXPECT_EQ(out.data, &unsetTarget);
    EXPECT_TRUE(AllUntouched(out));
  }
}

TEST(FileInfo, ChecksEveryRequiredPointerBeforeTheDevice) {
  for (bool withDevice : {true, false}) {
    for (int missing = 0; missing < 5; ++missing) {
      SCOPED_TRACE("argument " + std::to_string(missing) + (withDevice ? "" : ", no device"));
      Scripted camera(ThreeEntries());
      if (!withDevice) camera.session->device = nullptr;
      const Bookkeeping before = Bookkeeping::Of(camera.session.s);
      Listing out(3);
      HRESULT hr = GetMovieFileInfo()(missing == 0 ? nullptr : camera.get(), 0,
                                      missing == 1 ? nullptr : out.files.data(), 3,
                                      missing == 2 ? nullptr : &out.count, out.movies.data(),
                                      missing == 3 ? nullptr : &out.data,
                                      missing == 4 ? nullptr : &out.length);
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_EQ(out.length, kLengthUnset);
      EXPECT_TRUE(Bookkeeping::Of(camera.session.s) == before);
      EXPECT_TRUE(camera.device.calls.empty());
      EXPECT_TRUE(AllUntouched(out));
    }
  }
  Scripted camera(ThreeEntries());
  camera.session->device = nullptr;
  Listing out(3);
  EXPECT_EQ(out.Call(camera.get(), 3, /*withMovies=*/false), E_NOINTERFACE);
  EXPECT_EQ(out.length, kLengthUnset);
  EXPECT_EQ(camera.session->exchangeStarted, 0u);
}

// ---------------------------------------------------------------------------------
// The simulated camera.

void ExpectListed(const Listing& out, const std::vector<camsim::SimFile>& files, size_t taken) {
  for (size_t i = 0; i < taken; ++i) {
    SCOPED_TRACE(i);
    const camsim::SimFile& f = files[i];
    EXPECT_STREQ(out.files[i].typeTag, f.typeTag.c_str());
    EXPECT_EQ(out.files[i].value32, f.value32);
    EXPECT_EQ(out.files[i].value64, f.value64);
    if (f.name.empty())
      EXPECT_EQ(BytesOf(out.files[i].name), Bytes(128, 0));
    else
      EXPECT_STREQ(out.files[i].name, f.name.c_str());
    if (f.typeTag == "MOV") {
      EXPECT_STREQ(out.movies[i].typeTag, "MOV");
      EXPECT_EQ(out.movies[i].value32, f.value32);
      EXPECT_EQ(out.movies[i].value64, f.value64);
      EXPECT_STREQ(out.movies[i].name, f.name.c_str());
      EXPECT_STREQ(out.movies[i].secondText, f.secondText.c_str());
    } else {
      EXPECT_TRUE(Untouched(out.movies[i]));
    }
  }
  for (size_t i = taken; i < out.files.size(); ++i) EXPECT_TRUE(Untouched(out.files[i]));
}

TEST(FileInfo, ListsTheSimulatedCamerasFileTable) {
  camsim::SimCamera camera;
  TestSession session(camera.device());
  const auto& files = camera.state.files;
  ASSERT_GE(files.size(), 4u);
  bool unnamed = false, movie = false;
  for (const auto& f : files) {
    unnamed = unnamed || f.name.empty();
    movie = movie || f.typeTag == "MOV";
  }
  ASSERT_TRUE(unnamed && movie);
  const int32_t k = static_cast<int32_t>(files.size());

  Listing all(files.size() + 1);
  ASSERT_EQ(all.Call(session.get(), k + 1, true, 0x12345678), S_OK);
  EXPECT_EQ(camera.state.fileInfoRequest, 0x12345678u);
  EXPECT_EQ(camera.lastCommand.numParams, 1u);
  EXPECT_EQ(all.count, k);
  EXPECT_EQ(all.data, session->longResponse + 30);
  EXPECT_EQ(all.length, session->lastResponseLength);
  ExpectListed(all, files, files.size());

  Listing two(files.size());
  ASSERT_EQ(two.Call(session.get(), 2, true, 7), S_OK);
  EXPECT_EQ(camera.state.fileInfoRequest, 7u);
  EXPECT_EQ(two.count, k);
  ExpectListed(two, files, 2);

  camera.state.files.clear();
  Listing none(1);
  ASSERT_EQ(none.Call(session.get(), 1), S_OK);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(AllUntouched(none));
  EXPECT_EQ(camera.state.fileListings, 3u);
}

TEST(FileInfo, SimulatedCameraWantsTheRequestParameter) {
  camsim::SimCamera camera;
  camsim::Command command;
  command.opCode = 0x9036;
  command.nextPhase = 3;
  std::vector<uint8_t> readData;
  EXPECT_EQ(camera.Answer(command, readData), camsim::kGeneralError);
  EXPECT_TRUE(readData.empty());
  EXPECT_EQ(camera.state.fileListings, 0u);
}

}  // namespace
