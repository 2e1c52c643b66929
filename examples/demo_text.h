// The demo's text in and out: numbers from the command line as --help describes them, the
// camera's strings made safe to print, and (Windows) UTF-8 for the wide API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace camsdk_demo {

// A whole number, all of `text`: decimal digits, or 0x (0X) and hex digits; nothing else
// (no sign, no whitespace, no octal: "010" is ten). False when it is not one, or is above
// `max`.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t& value);

// `text` (a camera's, so anything) as it may reach a terminal: valid UTF-8 printable
// characters as they are (the backslash too: it is Windows' separator); control
// characters (C0, DEL, C1: ESC and newlines among them) and bytes that are not UTF-8
// written as escapes (\n, \r, \t, \e, \xNN for a byte, \u00NN for a C1 character).
std::string Printable(const std::string& text);
// The same for a record's fixed text field: up to its first NUL, or the whole field when
// it has none.
template <size_t N>
std::string Printable(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return Printable(std::string(field, n));
}

#if defined(_WIN32)
// UTF-8 to UTF-16 for the wide API ("" for text that is not UTF-8), and back.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
#endif

}  // namespace camsdk_demo
