// The demo's command-line numbers and its printing of camera strings, as tables.
#include <gtest/gtest.h>

#include "examples/demo_text.h"

namespace {

using camsdk_demo::ParseNumber;
using camsdk_demo::Printable;

// Each row gives a text, the largest value allowed, and the outcome. A sign, a space, a fraction
// or a trailing character refuses the whole text, so "12a" does not count as 12.
TEST(DemoText, NumbersAreDecimalOrHexAndNothingElse) {
  // The largest uint32_t, so rows using it are bounded only by the type: 4294967295 passes and
  // 4294967296 does not.
  constexpr uint32_t kAny = 0xFFFFFFFFu;
  const struct {
    const char* text;
    // The limit is inclusive and applies to the value, not to the digit count: with 255, "255"
    // passes while "256" and "0x100" (also 256) fail.
    uint32_t max;
    bool ok;
    // Not compared in rows where ok is false.
    uint32_t value;
  } cases[] = {
      {"0", kAny, true, 0},
      {"10", kAny, true, 10},
      {"010", kAny, true, 10},  // decimal, not octal
      {"08", kAny, true, 8},
      {"0x10", kAny, true, 16},
      {"0X1f", kAny, true, 31},
      {"0x0", kAny, true, 0},
      {"4294967295", kAny, true, 0xFFFFFFFFu},
      {"0xFFFFFFFF", kAny, true, 0xFFFFFFFFu},
      {"0x00000000FFFFFFFF", kAny, true, 0xFFFFFFFFu},
      {"4294967296", kAny, false, 0},
      {"0x100000000", kAny, false, 0},
      {"99999999999999999999999", kAny, false, 0},
      {"255", 255, true, 255},
      {"256", 255, false, 0},
      {"0x100", 255, false, 0},
      {"5", 0, false, 0},
      {"", kAny, false, 0},
      {"0x", kAny, false, 0},
      {"x10", kAny, false, 0},
      {" 3", kAny, false, 0},
      {"3 ", kAny, false, 0},
      {"\f0x2002", kAny, false, 0},
      {"\t1", kAny, false, 0},
      {"+1", kAny, false, 0},
      {"-1", kAny, false, 0},
      {"1e3", kAny, false, 0},
      {"1.0", kAny, false, 0},
      {"0b101", kAny, false, 0},
      {"0x-1", kAny, false, 0},
      {"12a", kAny, false, 0},
      {"0xfg", kAny, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A value no row expects, so a refused parse that still stored 0 or a partial result would
    // show.
    uint32_t value = 12345;
    EXPECT_EQ(ParseNumber(c.text, c.max, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 12345u);  // untouched on refusal
  }
}

TEST(DemoText, CameraStringsReachTheTerminalEscaped) {
  const struct {
    // Strings with a length, because one row holds a NUL that would end a C string after three
    // characters.
    std::string text, printed;
  } cases[] = {
      {"CAM_0001.JPG", "CAM_0001.JPG"},
      {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},              // été.jpg stays
      {"\xE2\x82\xAC \xF0\x9F\x93\xB7", "\xE2\x82\xAC \xF0\x9F\x93\xB7"},  // € and a camera
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"\x1B[2J\x1B]0;title\x07", "\\e[2J\\e]0;title\\x07"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7F", "del\\x7F"},
      {"C:\\dir\\x41", "C:\\dir\\x41"},            // a backslash stays
      {"\xC2\x9B" "31m", "\\u009B31m"},          // C1 CSI
      {"\xC2\x85", "\\u0085"},                   // C1 next line
      {"\xC2\xA0", "\xC2\xA0"},                  // no-break space: printable
      {"\xFF\xFE", "\\xFF\\xFE"},                // not UTF-8
      {"\xC3", "\\xC3"},                         // cut short
      {"\xC3(", "\\xC3("},
      {"\xC0\xAF", "\\xC0\\xAF"},                // overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},       // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\x80x", "\\x80x"},                       // a stray continuation byte
      {"", ""},
  };
  for (const auto& c : cases) {
    // Tracing the escaped form names the failing row without its raw control bytes.
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(Printable(c.text), c.printed);
  }
}

}  // namespace
