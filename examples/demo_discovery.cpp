#include "demo_discovery.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "camptpip.h"
#include "demo_text.h"
#include "host_library.h"

namespace camsdk_demo {
namespace {

using Discover = decltype(&camptpip_discover);

// The transport's camptpip_discover, loaded once; null (the reason printed) when missing.
Discover LoadDiscover() {
  static camsdk_host::HostLibrary library("camptpip");
  static const Discover discover = library.Find<Discover>("camptpip_discover");
  if (!discover) std::printf("demo: cannot load the PTP/IP transport: %s\n", library.error().c_str());
  return discover;
}

std::string Ipv4(const uint8_t (&a)[4]) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

// RFC 5952's form: lower-case hex groups, the longest run of two or more zero groups as "::".
std::string Ipv6(const uint8_t (&a)[16]) {
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(a[2 * i] << 8 | a[2 * i + 1]);
  int best = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) best = i, bestLength = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      text += "::";
      i += bestLength - 1;
      continue;
    }
    char group[8];
    std::snprintf(group, sizeof group, "%s%x", text.empty() || text.back() == ':' ? "" : ":", groups[i]);
    text += group;
  }
  return text;
}

// A text between single quotes for a POSIX shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

HRESULT Browse(uint32_t ms, CamPtpIpDiscoverCallback callback, void* context) {
  const Discover discover = LoadDiscover();
  if (!discover) return E_NOTIMPL;
  const HRESULT hr = discover(ms, 0, callback, context);
  if (FAILED(hr))
    std::printf("demo: cannot look for network cameras: 0x%08X %s\n", static_cast<unsigned>(hr),
                CamPtpIpResultName(hr));
  return hr;
}

}  // namespace

int ListNetworkCameras(uint32_t ms) {
  if (ms == 0) return 0;
  std::vector<CamPtpIpCamera> found;
  auto collect = [](void* context, int what, const CamPtpIpCamera* camera) {
    auto& cameras = *static_cast<std::vector<CamPtpIpCamera>*>(context);
    if (what == CAMPTPIP_CAMERA_FOUND) cameras.push_back(*camera);
    return CAMPTPIP_DISCOVER_CONTINUE;
  };
  if (FAILED(Browse(ms, collect, &found))) return -1;
  if (found.empty()) {
    std::printf("demo: no network camera found (browsed %u ms)\n", ms);
    return 0;
  }
  std::printf("demo: %zu network camera%s (PTP/IP)\n", found.size(), found.size() == 1 ? "" : "s");
  for (const CamPtpIpCamera& c : found) {
    std::string line = "  --device " + Quoted("ptpip://" + Printable(c.instance)) + "  " +
                       Printable(c.hostName) + ":" + std::to_string(c.port) + " ";
    for (uint32_t i = 0; i < c.ipv4Count; ++i) line += " " + Ipv4(c.ipv4[i]);
    for (uint32_t i = 0; i < c.ipv6Count; ++i) line += " [" + Ipv6(c.ipv6[i]) + "]";
    for (uint32_t i = 0; i < c.txtCount; ++i)
      line += (i ? " " : "  txt ") + Printable(std::string(c.txt[i].text, c.txt[i].size));
    std::printf("%s\n", line.c_str());
  }
  return static_cast<int>(found.size());
}

bool IsNumericAddress(const std::string& text) {
  if (!text.empty() && (text[0] == '[' || text.find(':') != text.rfind(':'))) return true;  // IPv6
  const std::string host = text.substr(0, text.find(':'));
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

bool FindNetworkCamera(const std::string& name, uint32_t ms, std::string& address) {
  struct Search {
    const std::string& name;
    std::string& address;
    bool found = false;
  } search{name, address};
  auto match = [](void* context, int what, const CamPtpIpCamera* c) {
    auto& s = *static_cast<Search*>(context);
    if (what != CAMPTPIP_CAMERA_FOUND || s.name != c->instance) return CAMPTPIP_DISCOVER_CONTINUE;
    const std::string host = c->ipv4Count ? Ipv4(c->ipv4[0]) : c->ipv6Count ? "[" + Ipv6(c->ipv6[0]) + "]" : "";
    if (host.empty()) return CAMPTPIP_DISCOVER_CONTINUE;
    s.address = host + ":" + std::to_string(c->port);
    s.found = true;
    return CAMPTPIP_DISCOVER_STOP;
  };
  if (ms == 0 || FAILED(Browse(ms, match, &search))) return false;
  return search.found;
}

}  // namespace camsdk_demo
