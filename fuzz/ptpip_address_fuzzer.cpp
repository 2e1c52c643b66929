// The PTP/IP transport's "HOST" or "HOST:PORT" parsing (ptpip/address.cpp), fed any text:
// what camptpip_connect takes from a host, and the demo from its --device argument.
// Beyond "no crash and no read past the text's NUL" (AddressSanitizer: the text is a
// block of exactly its size), an accepted address keeps every promise address.h makes: a
// host of 1 to 255 bytes without spaces, controls, brackets or slashes, a port of 1 to
// 65535 (the default without one), and written back in its own form ("[v6]:port" or
// "host:port") it parses to the same host and port. A text without a colon or bracket
// is the host itself; no text at all is refused.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ptpip/address.h"
#include "camptpip.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool HostCharacter(char c) { return c > ' ' && c < 0x7F && c != '[' && c != ']' && c != '/'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text up to the input's first NUL, in a block of exactly its length and its NUL.
  const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  std::vector<char> text(data, data + length);
  text.push_back('\0');

  std::string host = "unchanged";
  uint16_t port = 1;
  Require(!camptpip::ParseAddress(nullptr, host, port));
  if (!camptpip::ParseAddress(text.data(), host, port)) return 0;

  Require(!host.empty() && host.size() <= 255);
  for (char c : host) Require(HostCharacter(c));
  Require(port != 0);
  const std::string whole(text.data());
  if (whole.find_first_of(":[") == std::string::npos)
    Require(host == whole && port == CAMPTPIP_DEFAULT_PORT);

  const bool v6 = host.find(':') != std::string::npos;
  const std::string again =
      (v6 ? "[" + host + "]" : host) + ":" + std::to_string(static_cast<unsigned>(port));
  std::string host2;
  uint16_t port2 = 0;
  Require(camptpip::ParseAddress(again.c_str(), host2, port2));
  Require(host2 == host && port2 == port);
  return 0;
}
