// The camera's own 8-bit checksum, and the short blocks that end in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camsim {

// The 8-bit sum of n bytes. The camera sums every answer it sends, a megabyte at a time,
// so it keeps 32 running sums, one per byte of a 32-byte stride, that do not wait for
// each other (the compiler adds a stride with two vector additions), and folds them at
// the end; 8-bit sums wrap as the sum modulo 256 does.
inline uint8_t Checksum(const uint8_t* p, size_t n) {
  constexpr size_t kStride = 32;
  uint8_t sums[kStride] = {};
  size_t at = 0;
  for (; n - at >= kStride; at += kStride)
    for (size_t k = 0; k < kStride; ++k) sums[k] = static_cast<uint8_t>(sums[k] + p[at + k]);
  uint8_t sum = 0;
  for (; at < n; ++at) sum = static_cast<uint8_t>(sum + p[at]);
  for (uint8_t partial : sums) sum = static_cast<uint8_t>(sum + partial);
  return sum;
}

// A short block of exactly `size` bytes: length byte L, payload, zeros, and the sum of
// bytes 0 .. L in the last byte (for a plain block, size = L + 2).
inline bool IsShortBlock(const std::vector<uint8_t>& block, size_t size, uint8_t length) {
  return block.size() == size && block[0] == length && length + 2u <= size &&
         block[size - 1] == Checksum(block.data(), length + 1u);
}

}  // namespace camsim
