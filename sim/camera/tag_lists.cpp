// The movie data group and configuration list reads, and the focus data group write.
#include "sim/camera/tag_lists.h"

#include <bit>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

#include "sim/camera/checksum.h"
#include "sim/camera/handlers.h"
#include "sim/le.h"

namespace camsim {
namespace {

// The values run from 1 to 12 and index kElementSizes, so the two must stay in step; the size 0 at
// index 0 stands for no type.
enum : uint16_t { kByte = 1, kAscii, kShort, kLong, kRational, kSByte, kUndefined, kSShort,
                  kSLong, kSRational, kFloat, kDouble };
constexpr uint8_t kElementSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// The table starts after two 4-byte numbers, the length and the entry count. An entry is tag (2),
// type (2), count (4), then 4 bytes holding the value itself or its offset.
constexpr uint64_t kTable = 8;
constexpr uint64_t kEntry = 12;

// Values, as the camera stores them.
std::vector<uint8_t> Numbers(std::initializer_list<int64_t> values, size_t size) {
  std::vector<uint8_t> out;
  // The cast keeps a negative number's two's complement, so -3 in 4 bytes is FD FF FF FF.
  for (int64_t v : values) PutLe(out, static_cast<uint64_t>(v), size);
  return out;
}
std::vector<uint8_t> Text(std::string_view text) {  // with its NUL
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}
SimTagEntry Entry(uint16_t tag, uint16_t type, std::vector<uint8_t> value) {
  // Counts elements, not numbers: the frame rate's two 4-byte numbers are 8 bytes, hence one
  // kRational. The type must be 1 to 12, as size 0 would divide by zero.
  const uint32_t count = static_cast<uint32_t>(value.size() / kElementSizes[type]);
  return {tag, type, count, std::move(value)};
}

}  // namespace

SimTagList DefaultMovieGroup() {
  return {
      Entry(0x0001, kShort, Numbers({2}, 2)),                    // recording mode
      Entry(0x0002, kShort, Numbers({1920, 1080}, 2)),           // frame size
      Entry(0x0003, kRational, Numbers({30000, 1001}, 4)),       // frame rate
      Entry(0x0004, kLong, Numbers({24000000}, 4)),              // bit rate
      Entry(0x0005, kAscii, Text("H.264 AVC")),                  // codec
      {0x0006, kUndefined, 0, {}},                               // audio track: none
  };
}

SimTagList DefaultConfigList() {
  return {
      Entry(0x0100, kAscii, Text("SIMCAM-1")),                   // model
      Entry(0x0101, kByte, Numbers({1, 4, 0, 2}, 1)),            // firmware version
      Entry(0x0102, kLong, Numbers({20240117}, 4)),              // serial number
      Entry(0x0103, kShort, Numbers({100, 200, 400}, 2)),        // ISO steps
      Entry(0x0104, kSRational, Numbers({-3, 1, 3, 1}, 4)),      // exposure compensation range
      Entry(0x0105, kDouble, Numbers({static_cast<int64_t>(std::bit_cast<uint64_t>(35.0))}, 8)),  // focal length
      Entry(0x0106, kFloat, Numbers({std::bit_cast<int32_t>(1.8f)}, 4)),  // widest aperture
      {0x0107, kSShort, 0, {}},                                  // custom settings: none
  };
}

// Lays out the table, then the values longer than 4 bytes, then the checksum. The default movie
// group has 6 entries, so its values start at 8 + 12 * 6 = 80: the frame rate (8 bytes) at 80, the
// codec (10 with its NUL) at 88.
std::vector<uint8_t> EncodeTagAnswer(const SimTagList& list) {
  const uint64_t valueArea = kTable + kEntry * list.size();
  uint64_t valueBytes = 0;
  for (const SimTagEntry& e : list)
    if (e.value.size() > 4) valueBytes += e.value.size();
  std::vector<uint8_t> block;
  block.reserve(valueArea + valueBytes + 1);  // the table, the values, the checksum
  PutLe(block, 0, 4);  // len, written below
  PutLe(block, list.size(), 4);
  uint64_t at = valueArea;
  for (const SimTagEntry& e : list) {
    PutLe(block, e.tag, 2);
    PutLe(block, e.type, 2);
    PutLe(block, e.count, 4);
    if (e.value.size() <= 4) {
      // A value of up to 4 bytes sits in the entry itself, padded with zeros at the end.
      std::vector<uint8_t> field = e.value;
      field.resize(4);
      block.insert(block.end(), field.begin(), field.end());
    } else {
      // Offsets count from the start of the block. The loop that appends the values must keep this
      // order and the same size test, or the offsets point at the wrong bytes.
      PutLe(block, at, 4);
      at += e.value.size();
    }
  }
  for (const SimTagEntry& e : list)
    if (e.value.size() > 4) block.insert(block.end(), e.value.begin(), e.value.end());
  // Taken before the checksum is added, so it leaves that byte out: 94 for the default movie
  // group's 99 bytes. It must be filled in before the checksum, which covers it.
  const uint64_t len = block.size() - 4;
  for (size_t i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(len >> (8 * i));
  block.push_back(Checksum(block.data(), block.size()));
  return block;
}

std::optional<SimTagList> DecodeFocusBlock(const std::vector<uint8_t>& block) {
  const uint64_t size = block.size();
  // 13 bytes is an empty list: 8 of header, 4 zeros and the checksum. The length here counts the
  // checksum, unlike the one EncodeTagAnswer writes.
  if (size < 13 || Le(&block[0], 4) != size - 4) return std::nullopt;
  if (block[size - 1] != Checksum(block.data(), size - 1)) return std::nullopt;
  const uint64_t n = Le(&block[4], 4);
  // Computed in 64 bits, so a huge entry count cannot wrap; it fails the test against valueEnd,
  // which also keeps the entry reads below inside the block.
  const uint64_t valueArea = kTable + kEntry * n;
  const uint64_t valueEnd = size - 5;
  if (valueArea > valueEnd) return std::nullopt;
  for (uint64_t i = valueEnd; i < size - 1; ++i)
    if (block[i] != 0) return std::nullopt;

  SimTagList list;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* entry = &block[kTable + kEntry * i];
    SimTagEntry e{static_cast<uint16_t>(Le(entry, 2)), static_cast<uint16_t>(Le(entry + 2, 2)),
                  Le(entry + 4, 4), {}};
    // Must come before the type is used as an index.
    if (e.type >= std::size(kElementSizes)) return std::nullopt;
    const uint64_t s = uint64_t{kElementSizes[e.type]} * e.count;
    uint64_t at = kTable + kEntry * i + 8;
    if (s > 4) {
      at = Le(entry + 8, 4);
      // An offset may not point into the table or past the values. Testing at > valueEnd first
      // keeps valueEnd - at from wrapping.
      if (at < valueArea || at > valueEnd || s > valueEnd - at) return std::nullopt;
    }
    e.value.assign(block.begin() + static_cast<std::ptrdiff_t>(at),
                   block.begin() + static_cast<std::ptrdiff_t>(at + s));
    list.push_back(std::move(e));
  }
  return list;
}

uint16_t GetMovieGroup(SimCamera& camera, const Command&, std::vector<uint8_t>& readData) {
  readData = EncodeTagAnswer(camera.state.movieGroup);
  return kOk;
}

uint16_t GetConfigList(SimCamera& camera, const Command&, std::vector<uint8_t>& readData) {
  readData = EncodeTagAnswer(camera.state.configList);
  return kOk;
}

uint16_t SetFocusGroup(SimCamera& camera, const Command& command, std::vector<uint8_t>&) {
  // Decoded apart from the camera's state, so a block refused at any entry leaves the previous
  // focus group and the write count as they were.
  std::optional<SimTagList> entries = DecodeFocusBlock(command.data);
  if (!entries) return kGeneralError;
  camera.state.focusGroup = std::move(*entries);
  ++camera.state.focusWrites;
  return kOk;
}

}  // namespace camsim
