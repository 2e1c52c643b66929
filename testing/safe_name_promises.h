// What camptp_safe_file_name promises of every name it makes, checked here on their own
// (not by the library's code), for the tests and the safe-name fuzz target alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "camptp.h"

namespace camsdk_test {

// The names Windows reserves for devices, as its documentation of file names lists them:
// CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with a superscript 1, 2 or 3 (UTF-8),
// CONIN$ and CONOUT$.
inline constexpr std::string_view kWindowsReservedNames[] = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

// Windows opens the device for a name whose part before the first '.', less its
// trailing spaces, is reserved (in any case): "nul", "NUL.txt", "NUL .txt".
inline bool WindowsReserves(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (std::string_view reserved : kWindowsReservedNames) {
    if (stem.size() != reserved.size()) continue;
    bool same = true;
    for (size_t i = 0; i < stem.size() && same; ++i) {
      const char a = stem[i], b = reserved[i];
      same = a == b || (a >= 'a' && a <= 'z' && a - 'a' + 'A' == b);
    }
    if (same) return true;
  }
  return false;
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629), or 0; its code point.
inline size_t Utf8Sequence(const std::string& s, size_t at, uint32_t& c) {
  const unsigned char b = static_cast<unsigned char>(s[at]);
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  c = n == 1 ? b : b & (0xFFu >> (n + 1));
  for (size_t i = 1; i < n; ++i) {
    const unsigned char t = static_cast<unsigned char>(s[at + i]);
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3Fu);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

// "" when `name` keeps every promise of a safe name; else the first it breaks.
inline std::string SafeNameFault(const std::string& name) {
  if (name.empty()) return "empty";
  if (name.size() > 200) return "longer than 200 bytes";
  for (size_t at = 0; at < name.size();) {
    uint32_t c = 0;
    const size_t n = Utf8Sequence(name, at, c);
    if (n == 0) return "not UTF-8 at byte " + std::to_string(at) + " (or cut inside a character)";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "a control character at byte " + std::to_string(at);
    if (c < 0x80 && std::strchr("/\\:*?\"<>|", static_cast<int>(c))) return "a refused character at byte " + std::to_string(at);
    at += n;
  }
  if (name.front() == '.' || name.front() == ' ') return "a leading dot or space";
  if (name.back() == '.' || name.back() == ' ') return "a trailing dot or space";
  if (WindowsReserves(name)) return "a name Windows reserves";
  return "";
}

// "" when camptp_safe_file_name keeps its promises for `input`; else what it broke.
inline std::string SafeNamePromiseBroken(const std::string& input, uint32_t handle) {
  char out[256];
  if (camptp_safe_file_name(input.c_str(), handle, out, sizeof out) != S_OK) return "not S_OK with 256 bytes";
  const std::string name = out;
  if (std::string fault = SafeNameFault(name); !fault.empty()) return fault;
  if (input.empty() && name != "object-" + std::to_string(handle)) return "an empty name is not object-<handle>";
  // A name that keeps every promise already is left as it is; so is every name made.
  if (SafeNameFault(input).empty() && name != input) return "a safe name was changed";
  char again[256];
  if (camptp_safe_file_name(out, handle, again, sizeof again) != S_OK || name != again) return "not its own safe name";
  return "";
}

}  // namespace camsdk_test
