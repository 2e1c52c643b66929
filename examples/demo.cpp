// The demo: a host driving every library of the SDK against the simulated camera (or,
// with --device, another camera: demo_device.h).
//
//   camsdk_demo [--device DEVICE] [--trace] [--fault KIND] [OPERATION...]
//
// Each operation loads its library by file name from the demo's own directory, calls it,
// prints the result by name and what came back, and checks that the result (and, on a
// failure, the caller's records) are what include/camsdk.h documents.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo_device.h"
#include "demo_host.h"

using namespace camsdk_demo;

namespace {

struct Operation {
  const char* name;      // on the command line
  const char* function;  // the library's function (also accepted on the command line)
  Answer answer;         // what the camera's answer carries
  Step run;
  const char* what;
};

constexpr Operation kOperations[] = {
    {"snap", "nxl_SnapCommand", Answer::kNone, DemoSnap, "the snap command"},
    {"clock", "nxl_SetCamClockAdj", Answer::kNone, DemoClock, "a clock adjustment"},
    {"set-group1", "nxl_SetCamDataGrp1", Answer::kNone, DemoSetGroup1, "settings group 1 write"},
    {"get-group1", "nxl_GetCamDataGrp1", Answer::kGroup1, DemoGetGroup1, "settings group 1 read"},
    {"set-group2", "nxl_SetCamDataGrp2", Answer::kNone, DemoSetGroup2, "settings group 2 write"},
    {"set-group4", "nxl_SetCamDataGrp4", Answer::kNone, DemoSetGroup4, "settings group 4 write"},
    {"movie-group", "nxl_GetCamDataGroupMovie", Answer::kTagList, DemoMovieGroup,
     "movie data group read"},
    {"config", "nxl_ConfigAPI", Answer::kTagList, DemoConfigList, "configuration list read"},
    {"focus", "nxl_SetCamDataGroupFocus", Answer::kNone, DemoFocusGroup, "focus data group write"},
    {"files", "nxl_GetMovieFileInfo", Answer::kFileTable, DemoFileInfo, "movie file listing"},
};

constexpr const char* kUsage =
    "usage: camsdk_demo [--device DEVICE] [--trace] [--fault KIND] [OPERATION...]\n";

void PrintHelp() {
  std::printf("%s", kUsage);
  std::printf(R"(
A host of the camera-control SDK. For each operation it loads the library by file name
from this program's directory, calls its function with a session whose device is the
simulated camera (camsim.h), prints the result by name and the records that came back,
and checks both against what include/camsdk.h documents.

OPERATION  run only these, in the order given; by default every one, in this order:
)");
  for (const Operation& op : kOperations)
    std::printf("             %-12s %-26s %s\n", op.name, op.function, op.what);
  std::printf(R"(
%s--trace        also print each command as sent and each answer as received, in hex
--fault KIND   make the simulated camera misbehave on every exchange:
  refuse[=CODE]    answer with PTP response code CODE (default 0x2019, Device Busy):
                   every call returns CAM_DEVICE_RESULT(CODE), 0xA0000000 | CODE
  fail[=HRESULT]   Escape itself fails with HRESULT (default 0x8007001F): every call
                   returns it as it is
  malformed        send only the first half of each answer's read data: the tag-list
                   reads and the file listing return E_CAM_MALFORMED, the group 1 read
                   (which does not consult the byte count) E_CAM_CHECKSUM; the writes'
                   answers carry no read data and succeed
  checksum         corrupt the checksum byte of the answers that carry one: the group 1
                   read and the tag-list reads return E_CAM_CHECKSUM
--help         print this and exit

On every failure the demo also checks that the caller's records are as they were.
Exit status: 0 when every call returned what the header documents, 1 when one did not
(or the device could not be opened), 2 for a usage error.
)", kDeviceHelp);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "camsdk_demo: %s\n%sTry camsdk_demo --help.\n", message.c_str(), kUsage);
  return 2;
}

const Operation* FindOperation(const std::string& name) {
  for (const Operation& op : kOperations)
    if (name == op.name || name == op.function) return &op;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  bool trace = false;
  std::string deviceName;
  Fault fault;
  std::vector<const Operation*> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    } else if (arg == "--device" || arg.rfind("--device=", 0) == 0) {
      deviceName = arg == "--device" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(9);
      if (!DemoDevice::Known(deviceName)) return UsageError("unknown device '" + deviceName + "'");
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--fault" || arg.rfind("--fault=", 0) == 0) {
      std::string kind = arg == "--fault" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(8);
      if (!ParseFault(kind, fault)) return UsageError("unknown fault '" + kind + "'");
    } else if (const Operation* op = FindOperation(arg)) {
      chosen.push_back(op);
    } else {
      return UsageError("unknown " + std::string(arg[0] == '-' ? "option" : "operation") +
                        " '" + arg + "'");
    }
  }
  if (chosen.empty())
    for (const Operation& op : kOperations) chosen.push_back(&op);

  if (!deviceName.empty() && fault.kind != Fault::kNone)
    return UsageError("--fault makes the in-process camera misbehave; it takes no --device");
  DemoDevice device;
  if (!device.Open(deviceName)) return 1;
  DemoHost host(trace, fault, device.device(), device.camera());
  if (!device.camera())
    std::printf("demo: driving %s (what it holds is not shown)\n\n", device.description().c_str());
  int failures = 0;
  for (const Operation* op : chosen) {
    std::printf("== %s: %s\n", op->name, op->what);
    host.answer = op->answer;
    if (!op->run(host)) {
      std::printf("  ** %s did not behave as documented\n", op->function);
      ++failures;
    }
    std::printf("\n");
  }
  if (failures == 0)
    std::printf("demo: every operation behaved as documented%s (%zu of %zu)\n",
                fault.kind == Fault::kNone ? "" : " under the fault", chosen.size(),
                chosen.size());
  else
    std::printf("demo: %d of %zu operations did not behave as documented\n", failures,
                chosen.size());
  return failures == 0 ? 0 : 1;
}
