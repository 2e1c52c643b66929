// camsim-usb [--caps WORD] [--fault KIND] [--serial TEXT] [capture flags] -- PROGRAM
// ARGS...: runs PROGRAM with the simulated camera plugged in as a USB device (umockdev),
// and exits with its status. It runs itself again under umockdev's preload when it is not
// already. The capture flags are camsim_capture_flags.h's.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/camera/camsim_object.h"
#include "sim/camsim_capture_flags.h"
#include "sim/usb/usb_devices.h"

namespace {

struct FaultName {
  const char* name;
  camsim::UsbFault fault;
};
// "event-flood" is accepted by --fault but has no row here, because it sets a separate switch that
// can run alongside one of these faults.
constexpr FaultName kFaults[] = {
    {"none", camsim::UsbFault::kNone},
    {"stall", camsim::UsbFault::kStall},
    {"short", camsim::UsbFault::kShortContainer},
    {"wrong-transaction", camsim::UsbFault::kWrongTransaction},
    {"gone", camsim::UsbFault::kDeviceGone},
    {"no-answer", camsim::UsbFault::kNoAnswer},
    {"events", camsim::UsbFault::kEvents},
    {"commands-only", camsim::UsbFault::kCommandsOnly},
    {"silent", camsim::UsbFault::kSilent},
};
// Looked for as a substring of LD_PRELOAD, so an entry with a directory in front matches too.
constexpr char kPreload[] = "libumockdev-preload.so.0";

// The usage, on standard output with status 0 when asked for (--help), else on standard
// error with status 2.
int Usage(bool asked = false) {
  fprintf(asked ? stdout : stderr,
          "usage: camsim-usb [--caps WORD] [--fault KIND] [--serial TEXT] [capture flags] -- PROGRAM ARGS...\n"
          "  KIND: none stall short wrong-transaction gone no-answer event-flood events\n"
          "        commands-only silent\n%s",
          camsim::kCaptureFlagsUsage);
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t caps = camsim::kCapabilitiesCurrent;
  camsim::UsbFault fault = camsim::UsbFault::kNone;
  bool flood = false;
  std::string serial = "SIM0001";
  camsim::CaptureFlags capture;
  int at = 1;
  for (; at < argc && strcmp(argv[at], "--") != 0; ++at) {
    if (!strcmp(argv[at], "--help") || !strcmp(argv[at], "-h")) return Usage(true);
    const camsim::CaptureFlags::Read read = capture.Take(argc, argv, at);
    if (read == camsim::CaptureFlags::Read::kTaken) continue;
    // The flags handled below each take a value, so one standing last on the line gets the usage.
    if (read == camsim::CaptureFlags::Read::kBad || at + 1 >= argc) return Usage();
    if (!strcmp(argv[at], "--caps")) {
      char* end = nullptr;
      // Base 0 lets the prefix choose the radix: 0x1F gives 31, 010 gives 8. Trailing text, as in
      // 12x, is refused.
      caps = static_cast<uint32_t>(strtoul(argv[++at], &end, 0));
      if (!end || *end) return Usage();
    } else if (!strcmp(argv[at], "--fault")) {
      const char* kind = argv[++at];
      if (!strcmp(kind, "event-flood")) {
        flood = true;
        continue;
      }
      const FaultName* found = nullptr;
      for (const FaultName& f : kFaults) if (!strcmp(f.name, kind)) found = &f;
      if (!found) return Usage();
      fault = found->fault;
    } else if (!strcmp(argv[at], "--serial")) {
      serial = argv[++at];
    } else {
      return Usage();
    }
  }
  // Catches both a missing "--" (at equals argc) and a "--" with no program after it.
  if (at + 1 >= argc) return Usage();

  const char* preload = getenv("LD_PRELOAD");
  // The loader reads LD_PRELOAD only when a program starts, so the variable is set and the same
  // arguments run again. The second run finds the name and goes on, which ends the recursion.
  if (!preload || !strstr(preload, kPreload)) {
    std::string value = kPreload;
    // Earlier preloads are kept behind ours: a.so becomes libumockdev-preload.so.0:a.so.
    if (preload && *preload) value += std::string(":") + preload;
    setenv("LD_PRELOAD", value.c_str(), 1);
    execv("/proc/self/exe", argv);
    perror("camsim-usb: exec");
    return 127;
  }

  // Declared before devices, so it is destroyed after them: each plugged camera keeps a reference
  // to it.
  CamSim sim;
  capture.Apply(&sim);
  camsim::UsbDevices devices(caps);
  if (!devices.ok() || devices.Plug(sim, serial) < 0) {
    fprintf(stderr, "camsim-usb: %s\n", devices.error().c_str());
    return 127;
  }
  // Set before the fork, so the program's first operation already meets them. Index 0 is the only
  // device plugged.
  devices.camera(0).fault = fault;
  devices.camera(0).eventFlood = flood;
  // The parent stays alive to answer the child's USB requests from its own threads.
  const pid_t child = fork();
  if (child < 0) return perror("camsim-usb: fork"), 127;
  if (child == 0) {
    execvp(argv[at + 1], argv + at + 1);
    perror("camsim-usb: exec");
    // Leaves without the exit handlers and stdio flush that belong to the parent.
    _exit(127);
  }
  int status = 0;
  // Waits again when a signal interrupts the call.
  while (waitpid(child, &status, 0) < 0) {
  }
  // Death by a signal is reported as shells do: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
