// The camera's own little-endian helpers, and its checksum (checksum.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "checksum.h"

namespace camsim {

inline uint32_t Le(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

inline void PutLe(std::vector<uint8_t>& out, uint64_t value, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A short block of exactly `size` bytes: length byte L, payload, zeros, and the sum of
// bytes 0 .. L in the last byte (for a plain block, size = L + 2).
inline bool IsShortBlock(const std::vector<uint8_t>& block, size_t size, uint8_t length) {
  return block.size() == size && block[0] == length && length + 2u <= size &&
         block[size - 1] == Checksum(block.data(), length + 1u);
}

}  // namespace camsim
