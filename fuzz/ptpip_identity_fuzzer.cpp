// The PTP/IP identity strings (ptpip/identity.cpp): a host's friendly name from UTF-8
// into the UTF-16 units of Init Command Request, and a camera's name from the units of
// its Init Command Ack back into UTF-8. Both directions get any input into buffers of
// exactly the capacity chosen (AddressSanitizer sees a byte past it), and each result is
// judged against a reading of UTF-8 of this harness's own (the well-formed byte sequences
// of the Unicode standard's table 3-7):
//   UTF-8 to units: true exactly when the text is well-formed and its units fit with their
//     NUL; then the units read back give the text unchanged.
//   units to UTF-8: always NUL-terminated within the capacity and well-formed; a lone
//     surrogate becomes U+FFFD; a cut output is the whole output's first characters, and
//     the character that follows would not have fitted.
//
// Input: byte 0 chooses the direction (bit 0) and the capacity (the next two bytes, up
// to 1,024 units or bytes, 0 included); the rest is the text, or little-endian units.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ptpip/identity.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The length of the well-formed UTF-8 sequence at text[0], or 0 when there is none.
size_t WellFormed(const unsigned char* s, size_t n) {
  const unsigned char b = s[0];
  auto in = [&](size_t i, unsigned lo, unsigned hi) { return i < n && s[i] >= lo && s[i] <= hi; };
  if (b <= 0x7F) return 1;
  if (b >= 0xC2 && b <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (b == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
    return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (b == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (b == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (b == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

// The UTF-16 units `text` needs (without the NUL), or -1 when it is not well-formed.
long UnitsOf(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  long units = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = WellFormed(s + at, text.size() - at);
    if (n == 0) return -1;
    units += n == 4 ? 2 : 1;
    at += n;
  }
  return units;
}

std::string ToUtf8(const std::vector<char16_t>& units, size_t capacity) {
  std::vector<char> text(capacity);
  camptpip::UnitsToUtf8(units.data(), text.data(), capacity);
  if (capacity == 0) return {};
  Require(std::memchr(text.data(), 0, capacity) != nullptr);
  return text.data();
}

void FromUtf8(const std::string& text, size_t capacity) {
  std::vector<char16_t> units(capacity);
  const bool ok = camptpip::Utf8ToUnits(text.c_str(), units.data(), capacity);
  const long need = UnitsOf(text);
  Require(ok == (need >= 0 && static_cast<size_t>(need) < capacity));
  if (!ok) return;
  Require(units[static_cast<size_t>(need)] == 0);
  Require(ToUtf8(units, text.size() + 1) == text);
}

void FromUnits(std::vector<char16_t> units, size_t capacity) {
  units.push_back(0);
  const std::string whole = ToUtf8(units, 4 * units.size() + 1);
  Require(UnitsOf(whole) >= 0);
  // Read back, the whole text gives the units with every lone surrogate as U+FFFD.
  std::vector<char16_t> expected;
  for (size_t i = 0; units[i] != 0; ++i) {
    const char16_t u = units[i];
    const bool high = u >= 0xD800 && u < 0xDC00, low = u >= 0xDC00 && u < 0xE000;
    if (high && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      expected.push_back(u);
      expected.push_back(units[++i]);
    } else {
      expected.push_back(high || low ? u'\uFFFD' : u);
    }
  }
  std::vector<char16_t> back(expected.size() + 1);
  Require(camptpip::Utf8ToUnits(whole.c_str(), back.data(), back.size()));
  back.pop_back();
  Require(back == expected);

  const std::string cut = ToUtf8(units, capacity);
  Require(UnitsOf(cut) >= 0 && whole.compare(0, cut.size(), cut) == 0);
  if (cut.size() < whole.size()) {  // the next character did not fit with the NUL
    const size_t next = WellFormed(reinterpret_cast<const unsigned char*>(whole.data()) + cut.size(),
                                   whole.size() - cut.size());
    Require(capacity == 0 || cut.size() + next + 1 > capacity);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t capacity = (data[1] | data[2] << 8) % 1025;
  if (data[0] & 1) {
    std::vector<char16_t> units;
    for (size_t i = 3; i + 1 < size; i += 2) {
      const char16_t u = static_cast<char16_t>(data[i] | data[i + 1] << 8);
      if (u == 0) break;
      units.push_back(u);
    }
    FromUnits(units, capacity);
  } else {
    const std::string text(reinterpret_cast<const char*>(data) + 3,
                           strnlen(reinterpret_cast<const char*>(data) + 3, size - 3));
    FromUtf8(text, capacity);
  }
  return 0;
}
