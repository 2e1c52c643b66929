/*
 * Sums or searches part of a bounded span: the sum refuses a range that runs past the end, the
 * search clips it.
 */
#include "byte_span.h"

#include "checked_block.h"

namespace camsdk {

uint8_t ByteReader::Sum(uint64_t offset, uint64_t count) const {
  Need(offset, count);
  return SumBytes(data_ + offset, static_cast<size_t>(count));
}

ByteReader::Found ByteReader::Find(uint64_t offset, uint64_t limit, uint8_t value) const {
  const uint64_t available = offset < size_ ? size_ - offset : 0;
  const uint64_t n = limit < available ? limit : available;
  if (n != 0) {
    const void* hit = std::memchr(data_ + offset, value, static_cast<size_t>(n));
    if (hit) return {static_cast<const uint8_t*>(hit) - (data_ + offset), false};
  }
  // With 10 bytes, offset 8 and limit 5, n is 2, so a miss reports reachedEnd true.
  return {-1, n < limit};
}

}  // namespace camsdk
