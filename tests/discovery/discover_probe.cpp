// discover_probe [MILLISECONDS]: camptpip_discover with the SDK's own querier, each
// camera found or gone printed as one line, "<ms since the start> FOUND|GONE <JSON>", and
// the result last ("result 0x00000000"). The network tests read it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ptpip/camptpip.h"

namespace {

const auto start = std::chrono::steady_clock::now();

std::string Json(const char* text, size_t size) {
  std::string out = "\"";
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

int Report(void*, int what, const CamPtpIpCamera* c) {
  std::string line = "{\"instance\": " + Json(c->instance, std::string(c->instance).size()) +
                     ", \"host\": " + Json(c->hostName, std::string(c->hostName).size()) +
                     ", \"port\": " + std::to_string(c->port) + ", \"ipv4\": [";
  for (uint32_t i = 0; i < c->ipv4Count; ++i) {
    char a[20];
    std::snprintf(a, sizeof a, "%s\"%u.%u.%u.%u\"", i ? ", " : "", c->ipv4[i][0], c->ipv4[i][1], c->ipv4[i][2], c->ipv4[i][3]);
    line += a;
  }
  line += "], \"ipv6\": [";
  for (uint32_t i = 0; i < c->ipv6Count; ++i) {
    line += i ? ", \"" : "\"";
    for (int b = 0; b < 16; ++b) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c->ipv6[i][b]);
      line += hex;
    }
    line += "\"";
  }
  line += "], \"txt\": [";
  for (uint32_t i = 0; i < c->txtCount; ++i) line += (i ? ", " : "") + Json(c->txt[i].text, c->txt[i].size);
  line += "]}";
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lld %s %s\n", ms, what == CAMPTPIP_CAMERA_FOUND ? "FOUND" : "GONE", line.c_str());
  std::fflush(stdout);
  return CAMPTPIP_DISCOVER_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t ms = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000;
  const HRESULT hr = camptpip_discover(ms, CAMPTPIP_DISCOVER_OWN_QUERIER, Report, nullptr);
  const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lld result 0x%08X %s\n", took, static_cast<unsigned>(hr), CamPtpIpResultName(hr));
  return SUCCEEDED(hr) ? 0 : 1;
}
