/*
 * Splits an address text into host and port by its brackets and colons, then applies one length
 * and character check to the host of every form. Nothing is resolved here, so a well-formed but
 * unknown host passes. The outputs may already have changed when the result is false.
 */
#include "ptpip/address.h"

#include <algorithm>
#include <cstring>

#include "camptpip.h"

namespace camptpip {
namespace {

constexpr size_t kMaxHost = 255;

bool ParsePort(const std::string& text, uint16_t& port) {
  // Five digits keep value at 99999 or less, so it cannot overflow; leading zeros count towards
  // the five.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool ParseAddress(const char* text, std::string& host, uint16_t& port) {
  if (!text) return false;
  // The longest valid text is 263 bytes: 255 of host, two brackets, a colon and five digits.
  const std::string s(text, strnlen(text, kMaxHost + 9));
  if (s.size() != std::strlen(text)) return false;
  port = CAMPTPIP_DEFAULT_PORT;
  std::string portText;
  if (!s.empty() && s[0] == '[') {
    const size_t close = s.find(']');
    if (close == std::string::npos) return false;
    host = s.substr(1, close - 1);
    const std::string rest = s.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':' || !ParsePort(rest.substr(1), port)) return false;
    }
  } else if (std::count(s.begin(), s.end(), ':') == 1) {
    // A lone colon must introduce a port; "::1" has two and stays whole.
    const size_t colon = s.find(':');
    host = s.substr(0, colon);
    if (!ParsePort(s.substr(colon + 1), port)) return false;
  } else {
    host = s;  // a name, an IPv4 address, or a bare IPv6 address
  }
  if (host.empty() || host.size() > kMaxHost) return false;
  // Bytes from 0x80 up fail whether char is signed or not.
  return std::all_of(host.begin(), host.end(), [](char c) {
    return c > ' ' && c < 0x7F && c != '[' && c != ']' && c != '/';
  });
}

}  // namespace camptpip
