#include "usb/string_descriptor.h"

#include <algorithm>

#include "wire/cursor.h"

namespace camusb {
namespace {

bool IsHigh(uint16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLow(uint16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

void StringOfDescriptor(const uint8_t* descriptor, size_t n, char* into, size_t room) {
  const wire::Reader<> r(descriptor, n);
  size_t at = 0;
  // bLength bounds what is read, and so do the bytes that came.
  if (r.Has(0, 2) && r.U8(1) == 3) {
    wire::Reader<> text = r.Sub(0, std::min<size_t>(n, r.U8(0))).At(2);
    while (at + 1 < room && text.left() >= 2) {
      const uint16_t unit = text.U16();
      if (IsHigh(unit) && text.left() >= 2 && IsLow(text.U16(text.offset()))) text.U16();  // one character
      into[at++] = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
  }
  into[at] = '\0';
}

}  // namespace camusb
