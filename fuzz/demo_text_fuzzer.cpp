// The demo's text in and out (examples/demo_text.cpp), fed any bytes: the numbers of its
// command line and the camera's strings it prints.
//
// ParseNumber is judged against a reading of its rule written here: the whole text is
// decimal digits, or "0x"/"0X" and hex digits; no sign, no whitespace, no octal; the value
// at most `max`. Printable must leave nothing a terminal acts on: its output is valid
// UTF-8 with no C0 or C1 control and no DEL, and a text of printable ASCII comes out as
// it went in.
#include <cstdint>
#include <string>

#include "examples/demo_text.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The rule, read independently: false when the text is not a number of it, or above max.
bool Expected(const std::string& text, uint32_t max, uint32_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t first = hex ? 2 : 0;
  if (text.size() == first) return false;
  uint64_t v = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    uint64_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint64_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint64_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint64_t>(c - 'A' + 10);
    else return false;
    v = v * (hex ? 16 : 10) + d;
    if (v > max) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// Valid UTF-8 with no control character (C0, DEL, C1).
bool Safe(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return false;
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x80 && cp <= 0x9F) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the bound: the full 32 bits, or a small one.
  const uint32_t maxes[] = {0xFFFFFFFFu, 0xFFFFu, 255u, 10u};
  const uint32_t max = maxes[data[0] & 3];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  uint32_t got = 0xDEADBEEF, want = 0;
  const bool parsed = camsdk_demo::ParseNumber(text, max, got);
  const bool valid = Expected(text, max, want);
  Require(parsed == valid);
  if (parsed) Require(got == want);

  const std::string printed = camsdk_demo::Printable(text);
  Require(Safe(printed));
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) Require(printed == text);
  return 0;
}
