// usb_stream CHECKED WHOLE LONG_DATA, run under camsim-usb (its parent): over the USB
// transport object CHECKED downloaded in chunks of the long response buffer (LONG_DATA
// read-data bytes), its bytes checked against the contents' rule, then object WHOLE asked
// for in one GetObject, which the transport reads to its end and drops (it does not fit
// the buffer). Then the camera's process, camsim-usb, must have stayed below 64 MiB
// of peak resident memory: it makes an object's bytes as they go out, one packet at a
// time, and never holds the object. Prints the figures; exit 0 when they hold.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "camptp.h"
#include "camusb.h"

namespace {

constexpr uint64_t kCameraBound = 64ull << 20;

struct Check {
  uint32_t handle;
  uint64_t received = 0, mismatches = 0;

  uint8_t Expected(uint64_t offset) const {  // the contents' rule of sim/camera/sim_camera.h
    uint64_t x = (uint64_t{handle} << 40) + offset / 8 + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint8_t>((x ^ (x >> 31)) >> (8 * (offset % 8)));
  }
  static int Sink(void* context, const uint8_t* bytes, uint32_t size) {
    auto& self = *static_cast<Check*>(context);
    for (uint32_t i = 0; i < size; i += 4093) self.mismatches += bytes[i] != self.Expected(self.received + i);
    if (size) self.mismatches += bytes[size - 1] != self.Expected(self.received + size - 1);
    self.received += size;
    return 0;
  }
};

// A process's peak resident set (VmHWM), in bytes; 0 when it cannot be read.
uint64_t PeakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: camsim-usb -- usb_stream CHECKED WHOLE LONG_DATA\n");
    return 2;
  }
  const uint32_t handle = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
  const uint32_t wholeHandle = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
  const uint32_t longData = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
  CamUsb* transport = nullptr;
  if (camusb_open(0, 0, nullptr, 0, &transport) != S_OK) {
    std::printf("usb_stream: no simulated camera on USB\n");
    return 1;
  }
  camusb_set_timeout(transport, 60000);
  std::vector<uint8_t> shortCommand(CAM_SHORT_COMMAND_MIN_SIZE), shortResponse(CAM_SHORT_RESPONSE_MIN_SIZE),
      longCommand(CAM_LONG_COMMAND_MIN_SIZE), longResponse(longData + CAM_RESPONSE_HEADER_SIZE);
  CamSession session;
  CamSessionInit(&session, camusb_device(transport), shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE,
                 shortResponse.data(), CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(),
                 CAM_LONG_COMMAND_MIN_SIZE, longResponse.data(), static_cast<uint32_t>(longResponse.size()));
  CamPtpObjectInfo info;
  Check check{handle};
  HRESULT chunked = camptp_get_object_info(&session, handle, &info);
  if (chunked == S_OK) chunked = camptp_download(&session, handle, 0, Check::Sink, nullptr, &check);

  // One GetObject of the whole object: more than the buffer holds, read and dropped.
  std::vector<uint8_t> command(CAM_LONG_COMMAND_MIN_SIZE), response(longResponse.size());
  command[CAM_COMMAND_OPCODE_AT] = 0x09;  // GetObject, 0x1009
  command[CAM_COMMAND_OPCODE_AT + 1] = 0x10;
  for (uint32_t i = 0; i < 4; ++i) command[CAM_COMMAND_PARAMS_AT + i] = static_cast<uint8_t>(wholeHandle >> (8 * i));
  command[CAM_COMMAND_NUM_PARAMS_AT] = 1;
  command[CAM_COMMAND_NEXT_PHASE_AT] = CAM_NEXT_PHASE_READ;
  auto* device = static_cast<CamEscapeDevice*>(camusb_device(transport));
  uint32_t actual = 0;
  const HRESULT whole = device->lpVtbl->Escape(device, CAM_ESCAPE_PTP_VENDOR_COMMAND, command.data(),
                                               static_cast<uint32_t>(command.size()), response.data(),
                                               static_cast<uint32_t>(response.size()), &actual);
  camusb_close(transport);

  const uint64_t camera = PeakOf(getppid()), host = PeakOf(getpid());
  std::printf("usb_stream: object 0x%08X, %llu of %u bytes in chunks, %llu differ (0x%08X); one GetObject of "
              "object 0x%08X: 0x%08X; peak RSS of the camera (camsim-usb) %.1f MiB, bound %.0f MiB; of this host %.1f MiB\n",
              handle, static_cast<unsigned long long>(check.received), info.compressedSize,
              static_cast<unsigned long long>(check.mismatches), static_cast<unsigned>(chunked),
              wholeHandle, static_cast<unsigned>(whole), camera / 1048576.0, kCameraBound / 1048576.0, host / 1048576.0);
  const bool ok = chunked == S_OK && check.received == info.compressedSize && check.mismatches == 0 &&
                  whole == CAMUSB_E_INSUFFICIENT_BUFFER && camera > 0 && camera < kCameraBound;
  return ok ? 0 : 1;
}
