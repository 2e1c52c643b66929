// Friendly names between the C interface (UTF-8) and the wire (UTF-16LE units).
#pragma once

#include <cstddef>

#include "camptpip.h"

namespace camptpip {

// `text` as UTF-16 units with their NUL into `units` (room for `capacity` with the NUL).
// False when `text` is not UTF-8 or does not fit.
bool Utf8ToUnits(const char* text, char16_t* units, size_t capacity);
// NUL-terminated `units` as UTF-8 into `text` (room for `capacity` bytes with the NUL);
// a unit that is not part of a character (a lone surrogate) becomes U+FFFD. What does not
// fit is cut at a character's end.
void UnitsToUtf8(const char16_t* units, char* text, size_t capacity);

}  // namespace camptpip
