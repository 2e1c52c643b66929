// download_rss ADDRESS HANDLE LONG_DATA: downloads object HANDLE from the PTP/IP camera at
// ADDRESS with a long response buffer of LONG_DATA read-data bytes, checks every byte
// against the object's contents (computed here from the handle and the offset), and then
// reads this process's own peak resident set size: a download of any size must stay
// below 2 x the long response buffer + 16 MiB. Prints the figures; exit 0 when every byte
// matched and the peak held, 1 otherwise.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "camptp.h"
#include "camptpip.h"

namespace {

struct Check {
  uint32_t handle;
  uint64_t received = 0, mismatches = 0;
  uint64_t wordAt = ~0ull, word = 0;

  uint8_t Expected(uint64_t offset) {  // the contents' rule of sim_camera.h, one word at a time
    if (offset / 8 != wordAt) {
      wordAt = offset / 8;
      uint64_t x = (uint64_t{handle} << 40) + wordAt + 0x9E3779B97F4A7C15ull;
      x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
      x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
      word = x ^ (x >> 31);
    }
    return static_cast<uint8_t>(word >> (8 * (offset % 8)));
  }
  static int Sink(void* context, const uint8_t* bytes, uint32_t size) {
    auto& self = *static_cast<Check*>(context);
    for (uint32_t i = 0; i < size; ++i) self.mismatches += bytes[i] != self.Expected(self.received + i);
    self.received += size;
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: download_rss ADDRESS HANDLE LONG_DATA\n");
    return 2;
  }
  const uint32_t handle = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
  const uint32_t longData = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
  CamPtpIp* transport = nullptr;
  if (camptpip_connect(argv[1], 0, &transport) != S_OK) {
    std::printf("download_rss: cannot connect to %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> shortCommand(CAM_SHORT_COMMAND_MIN_SIZE), shortResponse(CAM_SHORT_RESPONSE_MIN_SIZE),
      longCommand(CAM_LONG_COMMAND_MIN_SIZE), longResponse(longData + CAM_RESPONSE_HEADER_SIZE);
  CamSession session;
  CamSessionInit(&session, camptpip_device(transport), shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE,
                 shortResponse.data(), CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(),
                 CAM_LONG_COMMAND_MIN_SIZE, longResponse.data(), static_cast<uint32_t>(longResponse.size()));
  CamPtpObjectInfo info;
  Check check{handle};
  HRESULT hr = camptp_get_object_info(&session, handle, &info);
  if (hr == S_OK) hr = camptp_download(&session, handle, 0, Check::Sink, nullptr, &check);
  camptpip_close(transport);

  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  const uint64_t peak = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
  const uint64_t bound = 2ull * longResponse.size() + (16ull << 20);
  std::printf("download_rss: object 0x%08X, %llu of %u bytes, %llu differ; result 0x%08X; "
              "peak RSS %.1f MiB, bound %.1f MiB (2 x %.1f MiB + 16 MiB)\n",
              handle, static_cast<unsigned long long>(check.received), info.compressedSize,
              static_cast<unsigned long long>(check.mismatches), static_cast<unsigned>(hr),
              peak / 1048576.0, bound / 1048576.0, longResponse.size() / 1048576.0);
  const bool ok = hr == S_OK && check.received == info.compressedSize && check.mismatches == 0 && peak < bound;
  return ok ? 0 : 1;
}
