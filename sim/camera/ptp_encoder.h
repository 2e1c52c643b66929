// The camera's own encoder of PTP datasets: integers, strings (a count byte, then UTF-16LE
// units with the NUL) and arrays (a 32-bit count, then the elements).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/le.h"

namespace camsim {

// UTF-8 `text` as the UTF-16 units of a PTP string (at most 254, without the NUL).
inline std::vector<uint16_t> Units(const std::string& text) {
  std::vector<uint16_t> units;
  for (size_t i = 0; i < text.size() && units.size() < 254;) {
    const auto b = static_cast<uint8_t>(text[i]);
    const int more = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    uint32_t c = more == 0 ? b : b & (0x3F >> more);
    for (int k = 1; k <= more && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    i += 1 + more;
    if (c >= 0x10000) {
      if (units.size() + 2 > 254) break;
      units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(c));
    }
  }
  return units;
}

inline void PutString(std::vector<uint8_t>& out, const std::string& text) {
  const std::vector<uint16_t> units = Units(text);
  if (units.empty()) return out.push_back(0);
  out.push_back(static_cast<uint8_t>(units.size() + 1));
  for (uint16_t unit : units) PutLe(out, unit, 2);
  PutLe(out, 0, 2);
}

template <class T>
void PutArray(std::vector<uint8_t>& out, const std::vector<T>& items, size_t size = sizeof(T)) {
  PutLe(out, items.size(), 4);
  for (const T& item : items) PutLe(out, static_cast<uint64_t>(item), size);
}

}  // namespace camsim
