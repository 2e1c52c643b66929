// The data-group codec. Settings groups 1, 2 and 4 travel as a ShortBlock whose payload
// is the 16-bit presence mask followed by only the fields whose mask bits are set:
//
//   L | mask (2) | present fields, in bit order, back to back | ... | checksum
//
// The caller's record holds the mask and then every field of the group at a fixed place,
// whether or not its bit is set. Each group's field sizes come from one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "camsdk.h"
#include "core/single_exit.h"

namespace camsdk {

// One signed 8-bit entry per mask bit from bit 0, then the end marker 0xFF. A walk ends
// at the first negative entry or after bit 15, so a 16-entry table's marker is never read.
using FieldSizes = std::span<const int8_t>;
inline constexpr int8_t kEndOfFields = -1;  // 0xFF

inline constexpr int8_t kGrp1FieldSizes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1,
                                             kEndOfFields};
inline constexpr int8_t kGrp2FieldSizes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                             kEndOfFields};
inline constexpr int8_t kGrp4FieldSizes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 1, 1,
                                             kEndOfFields};

inline constexpr unsigned kMaskBits = 16;
inline constexpr uint64_t kMaskSize = 2;
inline constexpr uint64_t kFirstFieldInBlock = 3;  // after L and the mask

// What a table says, worked out from it once, at compile time: how many fields the walk
// finds, and the size of each and its place among the record's fields (field 0 at 0).
struct FieldLayout {
  unsigned fields = 0;
  uint64_t size[kMaskBits] = {};
  uint64_t offset[kMaskBits] = {};
  uint64_t bytes = 0;  // of every field
};

constexpr FieldLayout LayoutOf(FieldSizes table) {
  FieldLayout layout;
  for (unsigned bit = 0; bit < kMaskBits && bit < table.size() && table[bit] >= 0; ++bit) {
    layout.size[bit] = static_cast<uint64_t>(table[bit]);
    layout.offset[bit] = layout.bytes;
    layout.bytes += layout.size[bit];
    layout.fields = bit + 1;
  }
  return layout;
}

template <const auto& kTable>
inline constexpr FieldLayout kLayoutOf = LayoutOf(kTable);

// The size of the zeroed block a group is packed into: its largest ShortBlock, every
// field present, L + 2 with L = 2 + field bytes.
constexpr uint64_t BlockSize(const FieldLayout& layout) { return 1 + kMaskSize + layout.bytes + 1; }

inline constexpr uint64_t kGrp1BlockSize = BlockSize(kLayoutOf<kGrp1FieldSizes>);
inline constexpr uint64_t kGrp2BlockSize = BlockSize(kLayoutOf<kGrp2FieldSizes>);
inline constexpr uint64_t kGrp4BlockSize = BlockSize(kLayoutOf<kGrp4FieldSizes>);
static_assert(kGrp1BlockSize == 22 && kGrp2BlockSize == 20 && kGrp4BlockSize == 23);
static_assert(kLayoutOf<kGrp4FieldSizes>.fields == 14);  // bits 14 and 15 have no field
static_assert(sizeof(CamDataGrp1) == kMaskSize + kLayoutOf<kGrp1FieldSizes>.bytes);
static_assert(sizeof(CamDataGrp2) == kMaskSize + kLayoutOf<kGrp2FieldSizes>.bytes);
static_assert(sizeof(CamDataGrp4) == kMaskSize + kLayoutOf<kGrp4FieldSizes>.bytes);

// The codec takes its group's table as a template argument, so that each group's walk is
// laid out at compile time: a test of the mask and a copy of fixed size for each field,
// or one copy for them all when every field is present.

// Writes the record's whole mask to block bytes 1 and 2, the fields whose bits are set
// back to back from byte 3, and L = 2 + their bytes to byte 0. The block must be zeroed
// and of the group's block size; its checksum byte is left for sealing.
template <const auto& kTable>
void PackDataGroup(const ByteReader& record, ByteWriter& block);

// Sets the record's mask from block bytes 1 and 2 and copies, from byte 3 on, the fields
// whose bits are set; fields whose bits are clear keep their values. The mask alone
// decides what is taken: block byte 0 is not consulted. The block must be of the group's
// block size, which holds every field, so no read can fail part way.
template <const auto& kTable>
void UnpackDataGroup(const ByteReader& block, ByteWriter& record);

// The groups there are (data_group.cpp).
extern template void PackDataGroup<kGrp1FieldSizes>(const ByteReader&, ByteWriter&);
extern template void PackDataGroup<kGrp2FieldSizes>(const ByteReader&, ByteWriter&);
extern template void PackDataGroup<kGrp4FieldSizes>(const ByteReader&, ByteWriter&);
extern template void UnpackDataGroup<kGrp1FieldSizes>(const ByteReader&, ByteWriter&);

// A caller record seen as its bytes (the records are byte-packed).
template <class Record>
ByteReader RecordReader(const Record& record) {
  return ByteReader(reinterpret_cast<const uint8_t*>(&record), sizeof record);
}
template <class Record>
ByteWriter RecordWriter(Record& record) {
  return ByteWriter(reinterpret_cast<uint8_t*>(&record), sizeof record);
}

}  // namespace camsdk
