// A file name from the camera is hostile: it may be a path ("../x", "/etc/x", "C:\x"),
// a name Windows reserves, or carry control characters. What is made of it is a single
// name component that cannot leave the directory, on Linux and on Windows alike.
#include "safe_name.h"

#include <cctype>
#include <cstring>

namespace camptp {
namespace {

bool Refused(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, alone or before a dot, in any case.
bool Reserved(const std::string& name) {
  const std::string stem = name.substr(0, name.find('.'));
  std::string upper;
  for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// The start of the UTF-8 character that holds byte `at` (or `at` itself).
size_t CharacterStart(const std::string& s, size_t at) {
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Cut to kMaxNameBytes at a character, keeping a short extension.
std::string Shorten(const std::string& name) {
  if (name.size() <= kMaxNameBytes) return name;
  const size_t dot = name.rfind('.');
  const std::string extension =
      dot != std::string::npos && name.size() - dot <= kMaxExtension ? name.substr(dot) : "";
  const size_t keep = CharacterStart(name, kMaxNameBytes - extension.size());
  return name.substr(0, keep) + extension;
}

}  // namespace

std::string SafeFileName(const std::string& cameraName, uint32_t handle) {
  std::string name;
  for (unsigned char c : cameraName) name += Refused(c) ? '_' : static_cast<char>(c);
  for (size_t i = 0; i < name.size() && (name[i] == '.' || name[i] == ' '); ++i) name[i] = '_';
  for (size_t i = name.size(); i-- > 0 && (name[i] == '.' || name[i] == ' ');) name[i] = '_';
  if (name.empty()) return "object-" + std::to_string(handle);
  if (Reserved(name)) name = "_" + name;
  return Shorten(name);
}

}  // namespace camptp
