#include "checked_block.h"

#include "byte_span.h"

namespace camsdk {

uint8_t SumBytes(const uint8_t* data, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

void SealDataPhase(ByteWriter& command, uint64_t offset, uint64_t n) {
  if (n != 0) command.U8(offset + n - 1, command.Reader().Sum(offset, n));
}

bool VerifyShortBlock(const ByteReader& data) {
  const uint8_t length = data.U8(0);
  const uint8_t checksum = data.U8(length + 1u);
  return checksum == data.Sum(0, length + 1u);
}

}  // namespace camsdk
