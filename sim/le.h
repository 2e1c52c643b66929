// The simulated camera's own little-endian helpers, which every road of it uses (it shares
// nothing with the host side's readers and writers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camsim {

inline uint32_t Le(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

inline void PutLe(std::vector<uint8_t>& out, uint64_t value, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace camsim
