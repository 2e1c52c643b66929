#include "checked_block.h"

#include "byte_span.h"

namespace camsdk {

// An 8-bit accumulator wraps exactly as the sum modulo 256 does, and lets the compiler
// add 16 or 32 bytes at a time.
uint8_t SumBytes(const uint8_t* data, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

void WriteDataPhase(ByteWriter& command, uint64_t offset, const ByteReader& data) {
  const uint64_t n = data.size();
  if (n == 0) return;
  command.Copy(offset, data, 0, n);
  command.U8(offset + n - 1, data.Sum(0, n));
}

bool VerifyShortBlock(const ByteReader& data) {
  const uint8_t length = data.U8(0);
  const uint8_t checksum = data.U8(length + 1u);
  return checksum == data.Sum(0, length + 1u);
}

}  // namespace camsdk
