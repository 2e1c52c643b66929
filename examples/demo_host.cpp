// The report of each call: its result by name and what that means, and with --trace the
// command as sent and the answer as received.
#include <cctype>

#include "demo_host.h"

namespace camsdk_demo {
namespace {

// Offset, sixteen bytes in hex, and the same bytes as text.
void HexDump(const uint8_t* bytes, uint32_t size) {
  for (uint32_t line = 0; line < size; line += 16) {
    std::printf("    %04X ", line);
    for (uint32_t i = line; i < line + 16; ++i) {
      if (i < size) std::printf(" %02X", bytes[i]);
      else std::printf("   ");
    }
    std::printf("  ");
    for (uint32_t i = line; i < line + 16 && i < size; ++i)
      std::printf("%c", std::isprint(bytes[i]) ? bytes[i] : '.');
    std::printf("\n");
  }
}

}  // namespace

bool DemoHost::Check(const std::string& call, HRESULT hr, HRESULT expected) const {
  std::printf("%s -> %s\n", call.c_str(), camsdk_host::ResultName(hr).c_str());
  if (hr != S_OK) std::printf("  %s\n", camsdk_host::ResultMeaning(hr));
  if (hr == E_CAM_INSUFFICIENT_BUFFER)
    std::printf("  (the %s pair's response buffer holds %u bytes: 30 of header, %u of data)\n",
                session.longPairInUse ? "long" : "short", ResponseSize(), ResponseSize() - 30);
  if (hr == S_OK && expected == S_OK && Simulated())
    if (const char* note = Unaffected(fault, answer)) std::printf("  (%s)\n", note);
  if (trace_) Trace();
  if (hr == expected) return true;
  // A simulated camera's results are known; a real camera's call that did not return
  // what it returns from a well-behaved camera failed on that camera.
  if (Simulated())
    std::printf("  ** the header documents %s here\n", camsdk_host::ResultName(expected).c_str());
  else
    std::printf("  ** a well-behaved camera returns %s here\n",
                camsdk_host::ResultName(expected).c_str());
  return false;
}

void DemoHost::Trace() const {
  if (camera ? camsim_exchanges(camera) == exchanges_ : session.exchangeStarted == 0) {
    std::printf("  nothing sent\n");
    return;
  }
  const bool longPair = session.longPairInUse != 0;
  std::printf("  command, %s pair, %u bytes:\n", longPair ? "long" : "short",
              session.lastCommandLength);
  HexDump(longPair ? session.longCommand : session.shortCommand, session.lastCommandLength);

  const uint32_t size = longPair ? session.longResponseSize : session.shortResponseSize;
  const uint32_t shown = session.lastResponseLength < size ? session.lastResponseLength : size;
  const uint8_t* response = longPair ? session.longResponse : session.shortResponse;
  if (shown < 2) {
    std::printf("  answer: %u bytes reported\n", session.lastResponseLength);
    return;
  }
  const uint16_t code = static_cast<uint16_t>(response[0] | response[1] << 8);
  std::printf("  answer, %u bytes reported, response code 0x%04X (%s):\n",
              session.lastResponseLength, code, CamResponseCodeName(code));
  HexDump(response, shown);
}

}  // namespace camsdk_demo
