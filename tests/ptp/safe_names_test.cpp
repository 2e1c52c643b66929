// The safe file name: the names Windows reserves, from the list it documents, in every
// form Windows opens as the device; bytes that are not UTF-8; the cut; and every promise
// checked for each (safe_name_promises.h).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "camptp.h"
#include "testing/safe_name_promises.h"

namespace {

using camsdk_test::kWindowsReservedNames;
using camsdk_test::SafeNamePromiseBroken;

std::string Safe(const std::string& in, uint32_t handle = 7) {
  char out[256];
  EXPECT_EQ(camptp_safe_file_name(in.c_str(), handle, out, sizeof out), S_OK);
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Each reserved name, in each form that Windows opens as the device, gets a leading '_'
// (and its trailing dots and spaces, as every name, become '_').
TEST(PtpSafeNames, EveryNameWindowsReservesInEveryForm) {
  struct Form {
    std::string before, after;  // the name's form, and what the rule makes of it past the '_'
  };
  for (std::string_view reserved : kWindowsReservedNames) {
    const std::string r(reserved), lower = Lower(reserved);
    const Form forms[] = {
        {r, r},
        {lower, lower},
        {r + ".txt", r + ".txt"},
        {r + " .txt", r + " .txt"},
        {r + "   .tar.gz", r + "   .tar.gz"},
        {lower + " .JPG", lower + " .JPG"},
        {r + ".", r + "_"},
        {r + " ", r + "_"},
        {r + " . ", r + "___"},
        {r + std::string(250, ' ') + ".txt", r + std::string(200 - 1 - r.size() - 4, ' ') + ".txt"},
    };
    for (const Form& f : forms) {
      SCOPED_TRACE("'" + f.before + "'");
      EXPECT_EQ(Safe(f.before), "_" + f.after);
      EXPECT_EQ(SafeNamePromiseBroken(f.before, 7), "");
    }
  }
  // Near names are not reserved, and are left as they are.
  for (const char* unreserved : {"COM10", "LPT", "COM", "CONX", "NULL.txt", "AUX_", "CON$", "CONIN", "CONOUT",
                           "COM\xC2\xB9\x30", "COM\xC2\xB4", "_NUL", "x NUL", "CON-1.jpg"})
    EXPECT_EQ(Safe(unreserved), unreserved);
}

// A cut can make a reserved name ("AUX", spaces, then the kept extension) and can end in a
// space or a dot: the rules after it see its result.
TEST(PtpSafeNames, TheRulesHoldAfterTheCut) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string(199, 'x') + " yyy", std::string(199, 'x') + "_"},
      {std::string(199, 'x') + ".yyyyyyyyyyyyyyyyyyyyyy", std::string(199, 'x') + "_"},
      {"AUX" + std::string(250, ' ') + "b.txt", "_AUX" + std::string(192, ' ') + ".txt"},
      {"a" + std::string(300, '.') + "jpg", "a" + std::string(196, '.') + "jpg"},
      {std::string(198, 'x') + "\xC3\xA9\xC3\xA9", std::string(198, 'x') + "\xC3\xA9"},
      {std::string(199, 'x') + "\xE2\x82\xAC", std::string(199, 'x')},  // € does not fit: cut before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 8) + "... " + std::to_string(c.in.size()) + " bytes");
    EXPECT_EQ(Safe(c.in), c.out);
    EXPECT_EQ(SafeNamePromiseBroken(c.in, 7), "");
  }
}

// Bytes that are not UTF-8 become U+FFFD before any other rule, so nothing they hide
// (a dot after a run of continuation bytes, a reserved name) escapes the rules.
TEST(PtpSafeNames, AnyBytesGiveASafeName) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x80", fffd},
      {"a\xC0\xAF" "b", "a" + fffd + fffd + "b"},          // an overlong '/'
      {"\xED\xA0\x80", fffd + fffd + fffd},                // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},     // above U+10FFFF
      {"x\xE2\x82", "x" + fffd + fffd},                    // cut short
      {"ctl\xC2\x9B[2J", "ctl_[2J"},                        // a C1 control (CSI)
      {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
      {"\xF0\x9F\x93\xB7.jpg", "\xF0\x9F\x93\xB7.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(Safe(c.in), c.out);
  // Three inputs that once gave an empty name, ".bashrc" and "AUX.txt".
  const std::string inputs[] = {
      std::string(201, '\x80'),
      "a" + std::string(205, '\x80') + ".bashrc",
      "AUX\xFF" + std::string(250, '\xBB') + ".txt",
  };
  for (const std::string& in : inputs) {
    const std::string name = Safe(in);
    EXPECT_EQ(SafeNamePromiseBroken(in, 7), "") << name;
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.front(), '.');
  }
  EXPECT_EQ(Safe(inputs[1]), "a" + [&] { std::string s; for (int i = 0; i < 64; ++i) s += fffd; return s; }() + ".bashrc");
  // Random bytes, and random runs of the bytes the rules look at.
  std::mt19937 random(36);
  const char interesting[] = {'.', ' ', '\x80', '\xBF', '\xC3', '\xE2', '\xF0', '\xFF', 'A', 'U', 'X', 'N',
                              'L', 'C', 'O', 'M', '1', '/', '\\', ':', '\x01', '\xC2', '\xB9', '$'};
  for (int i = 0; i < 20'000; ++i) {
    std::string in(random() % 260, '\0');
    for (char& c : in)
      c = i % 2 ? static_cast<char>(random() % 255 + 1) : interesting[random() % sizeof interesting];
    ASSERT_EQ(SafeNamePromiseBroken(in, static_cast<uint32_t>(i)), "") << testing::PrintToString(in);
  }
}

TEST(PtpSafeNames, ArgumentsAndTheBuffer) {
  char out[256];
  std::string tenThousand;
  for (int i = 0; i < 10'000; ++i) tenThousand += "\xC3\xA9";
  ASSERT_EQ(camptp_safe_file_name(tenThousand.c_str(), 1, out, sizeof out), S_OK);
  EXPECT_EQ(std::string(out), tenThousand.substr(0, 200));  // cut at a character
  ASSERT_EQ(camptp_safe_file_name((std::string(5000, 'x') + ".jpeg").c_str(), 1, out, sizeof out), S_OK);
  EXPECT_EQ(std::string(out), std::string(195, 'x') + ".jpeg");
  EXPECT_EQ(Safe("", 4294967295u), "object-4294967295");
  EXPECT_EQ(camptp_safe_file_name("abc", 1, out, 3), E_INVALIDARG);  // no room for the NUL
  EXPECT_EQ(camptp_safe_file_name("abc", 1, out, 4), S_OK);
  EXPECT_EQ(camptp_safe_file_name(nullptr, 1, out, sizeof out), E_INVALIDARG);
  EXPECT_EQ(camptp_safe_file_name("abc", 1, nullptr, sizeof out), E_INVALIDARG);
}

}  // namespace
