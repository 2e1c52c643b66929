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

#include "byte_span.h"
#include "camsdk.h"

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

// Calls visit(bit, offset in the record, size) for each field the table describes.
template <class Visit>
constexpr void ForEachField(FieldSizes table, Visit&& visit) {
  uint64_t offset = kMaskSize;
  for (unsigned bit = 0; bit < kMaskBits && bit < table.size() && table[bit] >= 0; ++bit) {
    const auto size = static_cast<uint8_t>(table[bit]);
    visit(bit, offset, size);
    offset += size;
  }
}

// The bytes of every field of a group.
constexpr uint64_t FieldBytes(FieldSizes table) {
  uint64_t total = 0;
  ForEachField(table, [&](unsigned, uint64_t, uint8_t size) { total += size; });
  return total;
}

// The size of the zeroed block a group is packed into: its largest ShortBlock, every
// field present, L + 2 with L = 2 + field bytes.
constexpr uint64_t BlockSize(FieldSizes table) { return 1 + kMaskSize + FieldBytes(table) + 1; }

inline constexpr uint64_t kGrp1BlockSize = BlockSize(kGrp1FieldSizes);
inline constexpr uint64_t kGrp2BlockSize = BlockSize(kGrp2FieldSizes);
inline constexpr uint64_t kGrp4BlockSize = BlockSize(kGrp4FieldSizes);
static_assert(kGrp1BlockSize == 22 && kGrp2BlockSize == 20 && kGrp4BlockSize == 23);
static_assert(sizeof(CamDataGrp1) == kMaskSize + FieldBytes(kGrp1FieldSizes));
static_assert(sizeof(CamDataGrp2) == kMaskSize + FieldBytes(kGrp2FieldSizes));
static_assert(sizeof(CamDataGrp4) == kMaskSize + FieldBytes(kGrp4FieldSizes));

// Writes the record's whole mask to block bytes 1 and 2, the fields whose bits are set
// back to back from byte 3, and L = 2 + their bytes to byte 0. The block must be zeroed
// and of the group's block size; its checksum byte is left for sealing.
void PackDataGroup(const ByteReader& record, FieldSizes table, ByteWriter& block);

// Sets the record's mask from block bytes 1 and 2 and copies, from byte 3 on, the fields
// whose bits are set; fields whose bits are clear keep their values. The mask alone
// decides what is taken: block byte 0 is not consulted. The block must be of the group's
// block size, which holds every field, so no read can fail part way.
void UnpackDataGroup(const ByteReader& block, FieldSizes table, ByteWriter& record);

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
