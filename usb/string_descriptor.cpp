#include "string_descriptor.h"

#include <algorithm>

#include "bytes.h"

namespace camusb {
namespace {

bool IsHigh(uint16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLow(uint16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

void StringOfDescriptor(const uint8_t* descriptor, size_t n, char* into, size_t room) {
  const camtransport::Reader r(descriptor, n);
  size_t at = 0;
  uint16_t head = 0;
  // bLength bounds what is read, and so do the bytes that came.
  if (r.U16(0, head) && (head >> 8) == 3) {
    const camtransport::Reader text(descriptor, std::min<size_t>(n, head & 0xFF));
    uint16_t unit = 0;
    for (size_t i = 2; at + 1 < room && text.U16(i, unit); i += 2) {
      uint16_t next = 0;
      if (IsHigh(unit) && text.U16(i + 2, next) && IsLow(next)) i += 2;  // one character
      into[at++] = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
  }
  into[at] = '\0';
}

}  // namespace camusb
