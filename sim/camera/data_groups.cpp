// Settings groups 1, 2 and 4: a short block holding L, the 16-bit mask and the fields the
// mask marks, back to back in bit order. Groups 1 and 4 come in blocks of fixed size
// (the checksum in the last byte, zeros between), group 2 in a block of L + 2 bytes.
#include <algorithm>
#include <numeric>

#include "sim/camera/checksum.h"
#include "sim/camera/handlers.h"
#include "sim/le.h"

namespace camsim {
namespace {

struct Group {
  std::span<const uint8_t> fields;
  size_t blockSize;  // the fixed size of a write's block; 0: L + 2
};

constexpr Group kGroup1{kGroup1Fields, 22};
constexpr Group kGroup2{kGroup2Fields, 0};
constexpr Group kGroup4{kGroup4Fields, 23};

bool Marked(uint16_t mask, size_t bit) { return (mask >> bit) & 1u; }

size_t MarkedBytes(const Group& g, uint16_t mask) {
  size_t total = 0;
  for (size_t bit = 0; bit < g.fields.size(); ++bit)
    if (Marked(mask, bit)) total += g.fields[bit];
  return total;
}

// A write: the block must be exactly as long as the operation sends it, its length byte
// must count the mask and the marked fields, the checksum must sit in the last byte and
// a fixed block must be zero between. Then the marked fields are kept.
uint16_t Store(const Group& group, const Command& command, SimGroup& kept) {
  const std::vector<uint8_t>& block = command.data;
  if (block.size() < 3) return kGeneralError;
  const auto mask = static_cast<uint16_t>(Le(&block[1], 2));
  const size_t length = 2 + MarkedBytes(group, mask);
  const size_t size = group.blockSize != 0 ? group.blockSize : length + 2;
  if (!IsShortBlock(block, size, static_cast<uint8_t>(length))) return kGeneralError;
  if (!std::all_of(block.begin() + length + 1, block.end() - 1, [](uint8_t b) { return b == 0; }))
    return kGeneralError;

  kept.mask = mask;
  size_t from = 3;
  for (size_t bit = 0; bit < group.fields.size(); ++bit) {
    if (!Marked(mask, bit)) continue;
    const std::span<uint8_t> field = kept.Field(bit);
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(from), field.size(), field.begin());
    from += field.size();
  }
  return kOk;
}

}  // namespace

SimGroup::SimGroup(std::span<const uint8_t> fieldSizes)
    : sizes_(fieldSizes), bytes_(std::accumulate(fieldSizes.begin(), fieldSizes.end(), size_t{0})) {}

size_t SimGroup::Offset(size_t bit) const {
  return std::accumulate(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(std::min(bit, sizes_.size())),
                         size_t{0});
}

std::span<uint8_t> SimGroup::Field(size_t bit) {
  if (bit >= sizes_.size()) return {};
  return std::span<uint8_t>(bytes_).subspan(Offset(bit), sizes_[bit]);
}

std::span<const uint8_t> SimGroup::Field(size_t bit) const {
  if (bit >= sizes_.size()) return {};
  return std::span<const uint8_t>(bytes_).subspan(Offset(bit), sizes_[bit]);
}

uint64_t SimGroup::Value(size_t bit) const {
  uint64_t value = 0;
  const std::span<const uint8_t> field = Field(bit);
  for (size_t i = field.size(); i-- > 0;) value = (value << 8) | field[i];
  return value;
}

void SimGroup::SetValue(size_t bit, uint64_t value) {
  for (uint8_t& b : Field(bit)) b = static_cast<uint8_t>(value), value >>= 8;
}

uint16_t SetGroup1(SimCamera& camera, const Command& command, std::vector<uint8_t>&) {
  return Store(kGroup1, command, camera.state.group1);
}

uint16_t SetGroup2(SimCamera& camera, const Command& command, std::vector<uint8_t>&) {
  return Store(kGroup2, command, camera.state.group2);
}

uint16_t SetGroup4(SimCamera& camera, const Command& command, std::vector<uint8_t>&) {
  return Store(kGroup4, command, camera.state.group4);
}

// A read answers with every field present: L = 20, mask 0xFFFF, 18 field bytes, checksum.
uint16_t GetGroup1(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData) {
  if (!command.data.empty()) return kGeneralError;
  const std::span<const uint8_t> fields = camera.state.group1.bytes();
  readData.push_back(static_cast<uint8_t>(2 + fields.size()));
  PutLe(readData, 0xFFFF, 2);
  readData.insert(readData.end(), fields.begin(), fields.end());
  readData.push_back(Checksum(readData.data(), readData.size()));
  return kOk;
}

}  // namespace camsim
