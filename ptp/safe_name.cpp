// A file name from the camera, or any bytes a host hands in, is hostile: it may not be
// UTF-8, may be a path ("../x", "/etc/x", "C:\x"), a name Windows reserves, or carry
// control characters. What is made of it is a single name component that cannot leave
// the directory, on Linux and on Windows alike. The steps run in the order that keeps
// each promise true after the next: characters first (so the cut falls between them),
// then the cut, then the reserved names (a cut can make "AUX      .txt"), then the ends.
#include "ptp/safe_name.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "ptp/utf8.h"

namespace camptp {
namespace {

// The device names Windows reserves, as its documentation of file names lists them
// (COM and LPT with the superscript digits ¹ ² ³ too).
constexpr std::string_view kReservedNames[] = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

bool Refused(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c < 0x80 && std::strchr("/\\:*?\"<>|", static_cast<int>(c)));
}

// Step 1: well-formed UTF-8 with every refused character '_', each character's start
// recorded (in `starts`) for the cut.
std::string Characters(const std::string& in, std::vector<size_t>& starts) {
  std::string out;
  for (std::string_view rest(in); !rest.empty();) {
    uint32_t c = 0;
    const size_t n = DecodeUtf8(rest, c);
    rest.remove_prefix(n == 0 ? 1 : n);
    char bytes[4];
    starts.push_back(out.size());
    out.append(bytes, EncodeUtf8(n == 0 ? kReplacement : Refused(c) ? '_' : c, bytes));
  }
  return out;
}

// Step 2: at most kMaxNameBytes, cut at a character before a short extension.
std::string Shorten(const std::string& name, const std::vector<size_t>& starts) {
  if (name.size() <= kMaxNameBytes) return name;
  const size_t dot = name.rfind('.');
  const std::string extension =
      dot != std::string::npos && name.size() - dot <= kMaxExtension ? name.substr(dot) : "";
  size_t keep = 0;
  for (size_t start : starts)
    if (start <= kMaxNameBytes - extension.size()) keep = start;
  return name.substr(0, keep) + extension;
}

// True when Windows reserves `name` for a device: its part before the first '.', without
// trailing spaces, is one of kReservedNames in any case.
bool IsReservedName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view reserved : kReservedNames)
    if (stem == reserved) return true;
  return false;
}

}  // namespace

std::string SafeFileName(const std::string& cameraName, uint32_t handle) {
  if (cameraName.empty()) return "object-" + std::to_string(handle);
  std::vector<size_t> starts;
  std::string name = Shorten(Characters(cameraName, starts), starts);
  if (IsReservedName(name)) {
    // Its stem is a few characters: the second cut takes one byte from the end of a long
    // name (a trailing space, or one of the part before the extension) and keeps the '_'.
    starts.clear();
    name = Shorten(Characters("_" + name, starts), starts);
  }
  for (size_t i = 0; i < name.size() && (name[i] == '.' || name[i] == ' '); ++i) name[i] = '_';
  for (size_t i = name.size(); i-- > 0 && (name[i] == '.' || name[i] == ' ');) name[i] = '_';
  return name;
}

}  // namespace camptp
