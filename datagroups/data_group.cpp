#include "data_group.h"

namespace camsdk {
namespace {

bool IsSet(uint16_t mask, unsigned bit) { return (mask >> bit) & 1u; }

// Calls copy(offset in the record, size) once for each run of present fields that follow
// one another. Such fields lie back to back in the record and, packed, in the block too,
// so a run is copied in one piece: with every bit set, the whole group at once.
template <class Copy>
void ForEachPresentRun(FieldSizes table, uint16_t mask, Copy&& copy) {
  uint64_t runAt = 0;
  uint64_t runSize = 0;
  ForEachField(table, [&](unsigned bit, uint64_t offset, uint8_t size) {
    if (IsSet(mask, bit)) {
      if (runSize == 0) runAt = offset;
      runSize += size;
    } else if (runSize != 0) {
      copy(runAt, runSize);
      runSize = 0;
    }
  });
  if (runSize != 0) copy(runAt, runSize);
}

}  // namespace

void PackDataGroup(const ByteReader& record, FieldSizes table, ByteWriter& block) {
  const uint16_t mask = record.U16(0);
  block.U16(1, mask);  // bits without a field are sent too
  uint8_t count = 0;   // 8-bit, as on the wire; at most 19 with these tables
  ForEachPresentRun(table, mask, [&](uint64_t offset, uint64_t size) {
    block.Copy(kFirstFieldInBlock + count, record, offset, size);
    count = static_cast<uint8_t>(count + size);
  });
  block.U8(0, static_cast<uint8_t>(count + kMaskSize));
}

void UnpackDataGroup(const ByteReader& block, FieldSizes table, ByteWriter& record) {
  const uint16_t mask = block.U16(1);
  record.U16(0, mask);
  uint64_t position = kFirstFieldInBlock;
  ForEachPresentRun(table, mask, [&](uint64_t offset, uint64_t size) {
    record.Copy(offset, block, position, size);
    position += size;
  });
}

}  // namespace camsdk
