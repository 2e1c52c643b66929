// UTF-8 as RFC 3629 defines it, for the texts the library reads and makes: one decoder
// and one encoder of a character, and the strings of an answer's datasets (UTF-16LE,
// wire::ReadPtpString) as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "camptp.h"
#include "core/single_exit.h"
#include "wire/ptp.h"

namespace camptp {

// What an unpaired surrogate or a byte outside a well-formed character becomes.
inline constexpr uint32_t kReplacement = 0xFFFD;

// The length of the well-formed UTF-8 character at the start of `s` (no overlong form, no
// surrogate, nothing above U+10FFFF, not cut short), its code point in `c`; 0 when none.
inline size_t DecodeUtf8(std::string_view s, uint32_t& c) {
  if (s.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(0);
  const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  c = n == 1 ? lead : lead & (0x7Fu >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3Fu);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return n;
}

// How many bytes code point `c` takes.
inline uint32_t Utf8Length(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes code point `c` (at most U+10FFFF) to `out`, which has room for its Utf8Length
// bytes; returns that length.
inline uint32_t EncodeUtf8(uint32_t c, char* out) {
  const uint32_t n = Utf8Length(c);
  static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (uint32_t i = n; i-- > 0; c >>= 6) out[i] = static_cast<char>(n == 1 ? c : i == 0 ? kLead[n] | c : 0x80 | (c & 0x3F));
  return n;
}

// The UTF-8 bytes of a text of `data` without its NUL (an unpaired surrogate is U+FFFD).
uint64_t Utf8Size(const camsdk::ByteReader& data, wire::PtpText text);
// Writes the text as UTF-8 and a NUL to `out`, which holds Utf8Size + 1 bytes.
void WriteUtf8(const camsdk::ByteReader& data, wire::PtpText text, char* out);

// A text into a fixed field of CAMPTP_TEXT_SIZE bytes (which every PTP string fits).
inline void CopyText(const camsdk::ByteReader& data, wire::PtpText text,
                     char (&field)[CAMPTP_TEXT_SIZE]) {
  static_assert(CAMPTP_TEXT_SIZE > 254 * 3, "the longest string fits");
  WriteUtf8(data, text, field);
}

}  // namespace camptp
