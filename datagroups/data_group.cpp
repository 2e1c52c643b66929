#include "data_group.h"

namespace camsdk {
namespace {

void CopyField(const ByteReader& from, uint64_t fromOffset, ByteWriter& to, uint64_t toOffset,
               uint8_t size) {
  for (uint8_t i = 0; i < size; ++i) to.U8(toOffset + i, from.U8(fromOffset + i));
}

bool IsSet(uint16_t mask, unsigned bit) { return (mask >> bit) & 1u; }

}  // namespace

void PackDataGroup(const ByteReader& record, FieldSizes table, ByteWriter& block) {
  const uint16_t mask = record.U16(0);
  block.U16(1, mask);  // bits without a field are sent too
  uint8_t count = 0;   // 8-bit, as on the wire; at most 19 with these tables
  ForEachField(table, [&](unsigned bit, uint64_t offset, uint8_t size) {
    if (!IsSet(mask, bit)) return;
    CopyField(record, offset, block, kFirstFieldInBlock + count, size);
    count = static_cast<uint8_t>(count + size);
  });
  block.U8(0, static_cast<uint8_t>(count + kMaskSize));
}

void UnpackDataGroup(const ByteReader& block, FieldSizes table, ByteWriter& record) {
  const uint16_t mask = block.U16(1);
  record.U16(0, mask);
  uint64_t position = kFirstFieldInBlock;
  ForEachField(table, [&](unsigned bit, uint64_t offset, uint8_t size) {
    if (!IsSet(mask, bit)) return;
    CopyField(block, position, record, offset, size);
    position += size;
  });
}

}  // namespace camsdk
