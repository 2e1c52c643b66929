// Settings groups 1, 2 and 4: a short block holding L, the 16-bit mask and the fields the
// mask marks, back to back in bit order. Groups 1 and 4 come in blocks of fixed size
// (the checksum in the last byte, zeros between), group 2 in a block of L + 2 bytes.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>

#include "sim/camera/handlers.h"
#include "sim/camera/checksum.h"
#include "sim/le.h"

namespace camsim {
namespace {

// The size of the field of each mask bit, bit 0 first; bits past the list have no field.
constexpr uint8_t kGroup1Fields[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1};
constexpr uint8_t kGroup2Fields[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr uint8_t kGroup4Fields[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 1, 1};

struct Group {
  std::span<const uint8_t> fields;
  size_t blockSize;  // the fixed size of a write's block; 0: L + 2
};

constexpr Group kGroup1{kGroup1Fields, 22};
constexpr Group kGroup2{kGroup2Fields, 0};
constexpr Group kGroup4{kGroup4Fields, 23};

constexpr size_t AllFieldBytes(const Group& g) {
  return std::accumulate(g.fields.begin(), g.fields.end(), size_t{0});
}
static_assert(sizeof(CamDataGrp1) == 2 + AllFieldBytes(kGroup1));
static_assert(sizeof(CamDataGrp2) == 2 + AllFieldBytes(kGroup2));
static_assert(sizeof(CamDataGrp4) == 2 + AllFieldBytes(kGroup4));

bool Marked(uint16_t mask, size_t bit) { return (mask >> bit) & 1u; }

size_t MarkedBytes(const Group& g, uint16_t mask) {
  size_t total = 0;
  for (size_t bit = 0; bit < g.fields.size(); ++bit)
    if (Marked(mask, bit)) total += g.fields[bit];
  return total;
}

// The fields of a record: every byte after its mask.
template <class Record>
uint8_t* Fields(Record& record) {
  return reinterpret_cast<uint8_t*>(&record) + sizeof record.mask;
}

// A write: the block must be exactly as long as the operation sends it, its length byte
// must count the mask and the marked fields, the checksum must sit in the last byte and
// a fixed block must be zero between. Then the marked fields are stored.
template <class Record>
uint16_t Store(const Group& group, const Command& command, Record& record) {
  const std::vector<uint8_t>& block = command.data;
  if (block.size() < 3) return kGeneralError;
  const auto mask = static_cast<uint16_t>(Le(&block[1], 2));
  const size_t length = 2 + MarkedBytes(group, mask);
  const size_t size = group.blockSize != 0 ? group.blockSize : length + 2;
  if (!IsShortBlock(block, size, static_cast<uint8_t>(length))) return kGeneralError;
  if (!std::all_of(block.begin() + length + 1, block.end() - 1, [](uint8_t b) { return b == 0; }))
    return kGeneralError;

  record.mask = mask;
  size_t from = 3, to = 0;
  for (size_t bit = 0; bit < group.fields.size(); ++bit) {
    const size_t n = group.fields[bit];
    if (Marked(mask, bit)) {
      std::memcpy(Fields(record) + to, &block[from], n);
      from += n;
    }
    to += n;
  }
  return kOk;
}

}  // namespace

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
  const size_t fieldBytes = AllFieldBytes(kGroup1);
  readData.push_back(static_cast<uint8_t>(2 + fieldBytes));
  PutLe(readData, 0xFFFF, 2);
  const uint8_t* fields = Fields(camera.state.group1);
  readData.insert(readData.end(), fields, fields + fieldBytes);
  readData.push_back(Checksum(readData.data(), readData.size()));
  return kOk;
}

}  // namespace camsim
