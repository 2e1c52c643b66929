/*
 * Turns untrusted text into values or printable output, and on Windows converts between UTF-8 and
 * UTF-16. ParseNumber builds a number digit by digit through Digit and stops at the first bad
 * character or once past the limit. Printable walks the text one UTF-8 sequence at a time with
 * Utf8At, copying what may be shown and escaping the rest. Nothing is shared between calls.
 */
#include "demo_text.h"

#include <cstdio>

namespace camsdk_demo {
namespace {

int Digit(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the UTF-8 sequence at `i` and its code point; 0 when it is not one
// (a stray continuation byte, a sequence cut short, an overlong form, a surrogate, past
// U+10FFFF).
size_t Utf8At(const std::string& s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = b(i);
  size_t n;
  uint32_t min;
  if (lead < 0x80) return cp = lead, 1;
  // min is the smallest code point that needs this many bytes, which is how overlong forms are
  // caught: C0 80 decodes to 0, below 0x80, and is refused.
  if ((lead & 0xE0) == 0xC0) n = 2, cp = lead & 0x1F, min = 0x80;
  else if ((lead & 0xF0) == 0xE0) n = 3, cp = lead & 0x0F, min = 0x800;
  else if ((lead & 0xF8) == 0xF0) n = 4, cp = lead & 0x07, min = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool ParseNumber(const std::string& text, uint32_t max, uint32_t& value) {
  // A bare "0x" does not count as hex: it is read as decimal and fails at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() == start) return false;
  const uint64_t base = hex ? 16 : 10;
  uint64_t v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const int d = Digit(text[i], hex);
    if (d < 0) return false;
    v = v * base + static_cast<uint64_t>(d);
    if (v > max) return false;  // before it could wrap: v stays below 2^32 * 16
  }
  // Written only on success, so a caller's default survives a refused text.
  value = static_cast<uint32_t>(v);
  return true;
}

std::string Printable(const std::string& text) {
  std::string out;
  char escape[8];
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t n = Utf8At(text, i, cp);
    const char* named = cp == '\n' ? "\\n" : cp == '\r' ? "\\r" : cp == '\t' ? "\\t"
                      : cp == 0x1B ? "\\e" : nullptr;
    // Must be tested first, because a failed decode can leave a partial code point in cp: a lone
    // C9 leaves 9, which would otherwise print as \t.
    if (n == 0) std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<uint8_t>(text[i]));
    else if (named) std::snprintf(escape, sizeof escape, "%s", named);
    else if (cp < 0x20 || cp == 0x7F) std::snprintf(escape, sizeof escape, "\\x%02X", cp);
    else if (cp >= 0x80 && cp < 0xA0) std::snprintf(escape, sizeof escape, "\\u%04X", cp);
    else {
      out.append(text, i, n);
      i += n;
      continue;
    }
    out += escape;
    // After an invalid byte only that byte is skipped, so decoding resumes at the next one: E2 82
    // 41 gives \xE2\x82A.
    i += n ? n : 1;
  }
  return out;
}

}  // namespace camsdk_demo

#if defined(_WIN32)
#include <windows.h>

namespace camsdk_demo {

std::wstring Wide(const std::string& utf8) {
  // The first call only measures. The length is passed explicitly, so n counts no terminator;
  // empty text and invalid UTF-8 both give 0.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), n);
  return wide;
}

// Measures and then converts, as Wide does, but without a strict flag: an unpaired surrogate
// becomes U+FFFD instead of failing the whole text.
std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace camsdk_demo
#endif
