/*
 * Converts text strictly one way and leniently the other. Utf8ToUnits runs DecodeUtf8 over the
 * bytes, one character per pass, and gives up at the first bad one, so a false result can leave
 * units partly written with no NUL. UnitsToUtf8 cannot fail: it replaces what it cannot encode and
 * stops early when the room runs out. Neither keeps state, and both need input that ends in a NUL.
 */
#include "ptpip/identity.h"

#include <cstdint>

namespace camptpip {
namespace {

// The code point that starts at text[i], and its length in bytes: 0 when none does.
size_t DecodeUtf8(const unsigned char* text, uint32_t& point) {
  const unsigned char lead = text[0];
  // The lead byte's top bits give the length. A continuation byte (0x80 to 0xBF) or anything from
  // 0xF8 up matches no pattern and gives 0.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0) return 0;
  // The shift leaves just the lead's payload bits: for E2 82 AC the mask is 0x7F >> 3 = 0x0F,
  // giving 2, and the loop makes 0x20AC.
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((text[i] >> 6) != 2) return 0;  // also the NUL: a character cut short
    point = point << 6 | (text[i] & 0x3F);
  }
  // Indexed by length, the smallest point that needs that many bytes: C0 80 decodes to 0, below
  // 0x80, and is refused.
  constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
    return 0;
  return length;
}

}  // namespace

bool Utf8ToUnits(const char* text, char16_t* units, size_t capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  for (size_t at = 0; bytes[at] != 0;) {
    uint32_t point = 0;
    const size_t length = DecodeUtf8(bytes + at, point);
    if (length == 0) return false;
    at += length;
    const size_t need = point >= 0x10000 ? 2 : 1;
    if (n + need >= capacity) return false;  // and the NUL
    if (need == 2) {
      // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give D83D, the lower ten 0x200 give
      // DE00.
      units[n++] = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      units[n++] = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(point);
    }
  }
  // Only an empty text gets here with no capacity, since the loop's own check has not run.
  if (capacity == 0) return false;
  units[n] = 0;
  return true;
}

void UnitsToUtf8(const char16_t* units, char* text, size_t capacity) {
  size_t n = 0;
  for (size_t i = 0; units[i] != 0; ++i) {
    uint32_t point = units[i];
    // Looking one unit ahead stays within the string: at worst it reads the NUL, which is no low
    // surrogate.
    if (point >= 0xD800 && point < 0xDC00 && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (point >= 0xD800 && point < 0xE000)
      point = 0xFFFD;
    unsigned char bytes[4];
    size_t length = 0;
    if (point < 0x80) {
      bytes[length++] = static_cast<unsigned char>(point);
    } else if (point < 0x800) {
      bytes[length++] = static_cast<unsigned char>(0xC0 | point >> 6);
      bytes[length++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      bytes[length++] = static_cast<unsigned char>(0xE0 | point >> 12);
      bytes[length++] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
      bytes[length++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    } else {
      bytes[length++] = static_cast<unsigned char>(0xF0 | point >> 18);
      bytes[length++] = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
      bytes[length++] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
      bytes[length++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    }
    if (n + length >= capacity) break;
    for (size_t k = 0; k < length; ++k) text[n++] = static_cast<char>(bytes[k]);
  }
  if (capacity > 0) text[n] = '\0';
}

}  // namespace camptpip
