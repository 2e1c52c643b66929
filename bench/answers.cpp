/*
 * Builds the benchmarks' input byte by byte, with plans beside each tag or file answer that say
 * where its values and texts lie, as offsets from the start of the read-data. Fixed-size entries
 * are laid out first and filled in place; longer values and texts are appended behind them and
 * their offsets written back into the entries. Where an answer ends in a checksum, it is summed
 * last, over everything before it.
 */
#include "answers.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace camsdk_bench {
namespace {

// Appends and patches little-endian values and texts.
class Encoder {
 public:
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }

  void Put(uint64_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  // Overwrites without growing, so the range must already lie inside bytes.
  void PutAt(uint32_t at, uint64_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  // The text and its NUL; returns where it lies.
  TextAt Text(const std::string& text) {
    const TextAt placed{size(), static_cast<uint32_t>(text.size() + 1)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return placed;
  }
  // The 8-bit sum of every byte so far.
  uint8_t Sum() const {
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    return sum;
  }

  std::vector<uint8_t> bytes;
};

std::string Numbered(const char* format, uint32_t i) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(i));
  return text;
}

struct TagKind {
  uint16_t type;
  uint32_t count;
  uint32_t size;
};
constexpr TagKind kTagKinds[] = {
    {CAM_TAG_LONG, 1, 4}, {CAM_TAG_SHORT, 2, 4}, {CAM_TAG_RATIONAL, 1, 8}, {CAM_TAG_ASCII, 16, 16}};
constexpr uint32_t kWireEntry = 12;

}  // namespace

std::vector<uint8_t> Grp1Answer() {
  Encoder e;
  e.Put(20, 1);       // L: the mask and 18 field bytes
  e.Put(0xFFFF, 2);  // every field present
  for (uint8_t i = 0; i < 18; ++i) e.Put(0x40 + i, 1);
  e.Put(e.Sum(), 1);
  return e.bytes;
}

TagAnswer TagListAnswer(uint32_t entries) {
  TagAnswer answer;
  Encoder e;
  e.Put(0, 4);  // len, once the size is known
  e.Put(entries, 4);
  // Zeroed slots for every entry come first, so that values appended below start after the last
  // one: with 4 entries, at 8 + 12 * 4 = 56.
  e.bytes.resize(8 + kWireEntry * entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const TagKind& kind = kTagKinds[i % std::size(kTagKinds)];
    const uint32_t at = 8 + kWireEntry * i;
    e.PutAt(at, 0x5000 + i, 2);
    e.PutAt(at + 2, kind.type, 2);
    e.PutAt(at + 4, kind.count, 4);
    TagPlan plan{at, at + 8, kind.size};
    if (kind.size <= 4) {
      e.PutAt(at + 8, 0x01020304u + i, 4);
    } else {
      plan.valueAt = e.size();
      e.PutAt(at + 8, plan.valueAt, 4);
      if (kind.type == CAM_TAG_ASCII)
        e.Text(Numbered("setting %07u", i));  // 15 characters and the NUL
      else
        e.Put(uint64_t{i} << 32 | 1000, 8);
    }
    answer.entries.push_back(plan);
  }
  // With 4 entries the 8-byte and 16-byte values bring the size to 80, so len is 76. It is patched
  // before the next line because the sum covers it.
  e.PutAt(0, e.size() - 4, 4);  // the checksum lands at 4 + len
  e.Put(e.Sum(), 1);
  answer.readData = std::move(e.bytes);
  return answer;
}

TagAnswer TagValueAnswer(uint32_t valueBytes) {
  Encoder e;
  e.Put(4 + kWireEntry + valueBytes, 4);  // len: n, the entry and the value
  e.Put(1, 4);
  e.Put(0x5000, 2);
  e.Put(CAM_TAG_UNDEFINED, 2);
  e.Put(valueBytes, 4);
  // The offset field itself is still to be written, so the value starts 4 past the current 16, at
  // 20.
  const uint32_t valueAt = e.size() + 4;
  e.Put(valueAt, 4);
  for (uint32_t i = 0; i < valueBytes; ++i) e.bytes.push_back(static_cast<uint8_t>(i * 31 + 7));
  e.Put(e.Sum(), 1);
  TagAnswer answer;
  answer.entries.push_back({8, valueAt, valueBytes});
  answer.readData = std::move(e.bytes);
  return answer;
}

FocusList FocusListOf(uint32_t entries) {
  FocusList focus;
  // Sized once before any address is taken, since growing values later could leave the entries'
  // pointers dangling.
  focus.values.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    focus.values[i] = 100 + i;
    focus.entries.push_back({static_cast<uint16_t>(0x0010 + i), CAM_TAG_LONG, 1, &focus.values[i]});
  }
  return focus;
}

FileAnswer FileListingAnswer(uint32_t files) {
  FileAnswer answer;
  Encoder e;
  e.Put(0, 8);
  e.Put(files, 4);
  e.Put(0, 4);
  // 16 header bytes, then an 8-byte offset per file: a single file's record starts at 24.
  const uint32_t firstEntry = 16 + 8 * files;
  for (uint32_t i = 0; i < files; ++i) e.Put(firstEntry + 32 * i, 8);
  e.bytes.resize(firstEntry + 32 * files);
  for (uint32_t i = 0; i < files; ++i) {
    FilePlan plan{firstEntry + 32 * i, {}, {}, {}, i % 4 == 0};
    plan.tag = {plan.entryAt, 4};
    const char* tag = plan.movie ? "MOV" : "JPG";
    for (unsigned c = 0; c < 4; ++c) e.bytes[plan.entryAt + c] = static_cast<uint8_t>(tag[c]);
    e.PutAt(plan.entryAt + 4, 3000 + i, 4);
    // Widened before the shift: from i = 4096 on, the value no longer fits in 32 bits.
    e.PutAt(plan.entryAt + 8, (uint64_t{i} << 20) + 12345, 8);
    plan.name = e.Text(Numbered(plan.movie ? "DSC_%05u.MOV" : "DSC_%05u.JPG", i));
    e.PutAt(plan.entryAt + 16, plan.name.at, 8);
    // For the other files the field at 24 keeps the zero from the resize.
    if (plan.movie) {
      plan.second = e.Text(Numbered("2024-05-01 12:%02u:00", i % 60));
      e.PutAt(plan.entryAt + 24, plan.second.at, 8);
    }
    answer.files.push_back(plan);
  }
  answer.readData = std::move(e.bytes);
  return answer;
}

}  // namespace camsdk_bench
