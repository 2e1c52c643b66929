// The demo: a host driving every library of the SDK against the simulated camera.
//
//   camsdk_demo [--trace] [--fault KIND] [capture flags] [OPERATION...]  (--device sim)
//   camsdk_demo [--trace] --device wia[:ID] [OPERATION...]     (Windows: a real camera)
//   camsdk_demo --list-devices [--browse MS]  (the WIA (Windows) or USB (Linux) cameras, and
//                                              the network ones)
//   camsdk_demo [--trace] --device ptpip://HOST[:PORT] [OPERATION...]  (a camera over PTP/IP)
//   camsdk_demo [--trace] --device ptpip://NAME [--browse MS] [OPERATION...]  (found by name)
//   camsdk_demo [--trace] --device usb[:BUS:ADDR | :SERIAL] [OPERATION...]  (Linux: on USB)
//   camsdk_demo [--device DEVICE] objects | --download DIR [HANDLE...]
//               | --tether DIR [--count N] [--wait SECONDS]
//                                          (the standard operations: objects, downloads,
//                                          tethering on every road with events)
//
// Each operation loads its library by file name from the demo's own directory, calls it,
// prints the result by name and what came back, and checks that the result (and, on a
// failure, the caller's records) are what include/camsdk.h documents.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camsim_capture_flags.h"
#include "demo_device.h"
#include "demo_host.h"
#include "demo_sim_events.h"
#include "demo_text.h"
#include "demo_discovery.h"
#include "demo_usb.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

using namespace camsdk_demo;

namespace {

// One row of the operation table. The row drives the command line lookup, the help text and the
// run itself, so an operation is described in one place only.
struct Operation {
  const char* name;      // on the command line
  const char* function;  // the library's function (also accepted on the command line)
  Answer answer;         // what the camera's answer carries
  Step run;
  const char* what;
};

// The order here is both the order of the help text and the order of a run that names no
// operation. The table has static storage, so the pointers to its rows that FindOperation returns
// and main collects stay valid for the whole program.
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
    "usage: camsdk_demo [--trace] [--fault KIND | --device DEVICE] [capture flags] [OPERATION...]\n"
    "       camsdk_demo [--device DEVICE] objects\n"
    "       camsdk_demo [--device DEVICE] --download DIR [HANDLE...] [--chunk N]\n"
    "       camsdk_demo [--device DEVICE | capture flags] --tether DIR [--count N] [--wait SECONDS]\n"
    "                   [--chunk N]\n"
    "       camsdk_demo --list-devices [--browse MS]\n";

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
--trace        also print each command as sent and each answer as received, in hex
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
--device sim   the simulated camera in-process (camsim.h): the default. Its captures
               (InitiateCapture, the snap command) are shaped as camsim-server's and
               camsim-usb's are, by the same flags:
%s--device wia[:ID]
               run the operations on a real camera instead, found through WIA with
               camwia.dll (Windows only): the camera with that device ID, or the first
               camera found. The demo prints what each call returns; it has no
               simulated camera to judge the results by.
--device ptpip://HOST[:PORT]
               run the operations on a camera over PTP/IP (TCP, default port 15740)
               through the transport library, camptpip: for example camsim-server,
               the simulated camera as a PTP/IP responder. As with WIA, the demo
               prints what each call returns without judging it.
--device ptpip://NAME
               the same with the network camera that announces itself (DNS-SD,
               _ptp._tcp) with that instance name, as --list-devices shows it: the
               demo browses for it first (--browse) and connects to the address it
               announced. A NAME that is no camera's but a host's is connected to as
               a host; any other: exit status 3.
--device usb[:BUS:ADDR | :SERIAL]
               run the operations on a camera on USB (Linux) through the transport
               library, camusb: the one at that bus and address, or with that serial,
               or the first found; for example the simulated camera plugged in by
               camsim-usb. The demo prints what each call returns, as over PTP/IP.
--list-devices print the cameras connected: on Windows the WIA cameras with their
               device IDs, on Linux the USB cameras with their --device arguments;
               then the network cameras that announce themselves within --browse
               (PTP/IP, DNS-SD) with theirs, their host, port, addresses and TXT.
               Exit status 0 when any camera is listed
--browse MS    how long --list-devices and --device ptpip://NAME look for network
               cameras, in milliseconds (default 1500; 0: not at all)
--help         print this and exit

The standard PTP operations (camptp, loaded like the other libraries), on the simulated
camera or the --device:
objects        list the camera's storages and its objects: handle, format, size, file
               name, capture date
--download DIR [HANDLE...]
               download these objects (every object when none is named) into the
               directory DIR, which must exist, under the camera's file names made
               safe; a file already there is not replaced. A progress bar on a
               terminal, one line per object otherwise
--tether DIR [--count N] [--wait SECONDS]
               N times (default 1): take a picture (InitiateCapture) and download every
               object the camera announces (ObjectAdded) into DIR, printing each one's
               path, size and SHA-256: every object once, in the order announced,
               several from one picture included; an object announced again is skipped,
               one the camera does not know is reported and skipped. On every road with
               events: the simulated camera in-process, --device ptpip://, --device usb
With --device wia these three go through camwia's items, transfers and events: objects
lists the items by number, --download takes those numbers, --tether takes each picture
with WIA's take-picture command and fetches the items its events announce.
--wait SECONDS with --tether: how long to wait for each picture's objects and its
               CaptureComplete, from the moment it is taken (default 10, at most 86400):
               one deadline, which other events do not move. A picture with no object
               by then ends the run (exit 1); one with objects but no CaptureComplete
               goes on to the next
--chunk N      with --download and --tether: ask for N bytes per GetPartialObject
               (default: as many as the session's 1 MiB long response buffer holds)

Numbers (handles, N, SECONDS, the values of --fault) are decimal or 0x hex, nothing
else: no sign, no spaces, no octal (010 is ten).

On every failure the demo also checks that the caller's records are as they were.
Exit status:
  0  every call returned what the header documents (on a real camera: S_OK, or the
     SDK's refusal of an argument it is meant to refuse)
  1  a call did not (on a real camera: a call failed, for example the camera refused
     it or the connection broke); the others still ran
  2  a usage error
  3  no WIA (or USB) camera was found
  4  the camera cannot be reached: WIA is not available or fails (for example under
     Wine, which cannot enumerate WIA devices; and anywhere but Windows), or the PTP/IP
     camera cannot be connected to, or the USB camera cannot be opened
  130  interrupted by Ctrl-C (SIGINT; on Windows also Ctrl-Break or closing the console)
  143  stopped by SIGTERM
     A download under way is stopped first, before its next request, and nothing of
     it is left (a second interruption ends the demo at once); the files already
     downloaded stay whole.
     A write past the file-size limit (ulimit -f) is a write error (exit 1), not a
     signal.
Each failure is printed with what it means.
)", camsim::kCaptureFlagsUsage);
}

// Returns the exit status 2 so that main can report and leave in one statement. The message is
// passed as an argument and not as the format, because it can hold text from the command line with
// percent signs in it.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "camsdk_demo: %s\n%sTry camsdk_demo --help.\n", message.c_str(), kUsage);
  return 2;
}

// Matches the whole name, case included, against either spelling: "snap" and "nxl_SnapCommand"
// find the same row. Null means that no row matches, which main reports as a usage error.
const Operation* FindOperation(const std::string& name) {
  for (const Operation& op : kOperations)
    if (name == op.name || name == op.function) return &op;
  return nullptr;
}

// Runs the chosen operations on the host's camera; the exit status.
int RunOperations(DemoHost& host, const std::vector<const Operation*>& chosen) {
  int failures = 0;
  for (const Operation* op : chosen) {
    std::printf("== %s: %s\n", op->name, op->what);
    // Must be set before the step runs: the result expected under a fault depends on what the
    // answer carries, and the host still holds the kind of the operation before.
    host.answer = op->answer;
    // A failed step is counted and the loop goes on, so one bad operation does not hide the
    // results of those after it.
    if (!op->run(host)) {
      std::printf("  ** %s %s\n", op->function,
                  host.Simulated() ? "did not behave as documented" : "failed on the camera");
      ++failures;
    }
    std::printf("\n");
  }
  // The word follows the number of operations chosen, not the number failed: one failure among
  // three prints "1 of 3 operations".
  const char* const operations = chosen.size() == 1 ? "operation" : "operations";
  // A real camera is only reported as run or failed, since there is nothing to judge it by; the
  // claim about documented behaviour is kept for the simulated camera. Under a fault, success
  // means that the calls returned the failure the fault should cause.
  if (!host.Simulated() && failures == 0)
    std::printf("demo: %zu %s run on the camera\n", chosen.size(), operations);
  else if (!host.Simulated())
    std::printf("demo: %zu %s run on the camera, %d failed\n", chosen.size(), operations,
                failures);
  else if (failures == 0)
    std::printf("demo: every operation behaved as documented%s (%zu of %zu)\n",
                host.fault.kind == Fault::kNone ? "" : " under the fault", chosen.size(),
                chosen.size());
  else
    std::printf("demo: %d of %zu %s did not behave as documented\n", failures, chosen.size(),
                operations);
  return failures == 0 ? 0 : 1;
}

// The command line as UTF-8 (on Windows from the wide one, so that a directory's name
// reaches camptp and the file API whole).
std::vector<std::string> Arguments(int argc, char** argv) {
#if defined(_WIN32)
  int n = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = Arguments(argc, argv);
  const int count = static_cast<int>(args.size());
  // --help wherever it stands: the help, on standard output, and exit 0.
  for (int i = 1; i < count; ++i)
    if (args[i] == "--help" || args[i] == "-h") return PrintHelp(), 0;
  bool trace = false, listDevices = false, wia = false, ptpip = false, usb = false;
  uint32_t browseMs = kDefaultBrowseMs;
  std::string wiaId, ptpipAddress;
  std::string usbName;
  Fault fault;
  std::vector<const Operation*> chosen;
  ObjectsRequest objects;
  bool counted = false, chunked = false, waited = false;
  // The capture flags of camsim-server and camsim-usb, for the camera in-process.
  camsim::CaptureFlags capture;
  bool captureShaped = false;
  std::vector<char*> argvUtf8;
  for (const std::string& a : args) argvUtf8.push_back(const_cast<char*>(a.c_str()));
  // The number after argument i (which it steps over), from 1 to `max`, into `value`.
  const auto number = [&](int& i, uint32_t max, uint32_t& value) {
    return i + 1 < count && ParseNumber(args[++i], max, value) && value != 0;
  };
  for (int i = 1; i < count; ++i) {
    const std::string& arg = args[i];
    const bool modeTaken = objects.mode != ObjectsRequest::kNone;
    const camsim::CaptureFlags::Read read = capture.Take(count, argvUtf8.data(), i);
    if (read == camsim::CaptureFlags::Read::kBad)
      return UsageError(arg + " takes a number in the range --help gives");
    if (read == camsim::CaptureFlags::Read::kTaken) {
      captureShaped = true;
    } else if (arg == "objects" || arg == "--download" || arg == "--tether") {
      if (modeTaken) return UsageError("choose one of objects, --download and --tether");
      objects.mode = arg == "objects" ? ObjectsRequest::kList
                     : arg == "--download" ? ObjectsRequest::kDownload
                                           : ObjectsRequest::kTether;
      if (objects.mode == ObjectsRequest::kList) continue;
      if (i + 1 >= count) return UsageError("no directory after " + arg);
      objects.directory = args[++i];
      uint32_t handle = 0;
      while (objects.mode == ObjectsRequest::kDownload && i + 1 < count &&
             ParseNumber(args[i + 1], 0xFFFFFFFFu, handle))
        objects.handles.push_back(handle), ++i;
    } else if (arg == "--chunk") {
      if (!number(i, 0xFFFFFFFFu, objects.chunk)) return UsageError("--chunk takes a number of bytes");
      chunked = true;
    } else if (arg == "--count") {
      if (!number(i, 0xFFFFFFFFu, objects.count)) return UsageError("--count takes a number of pictures");
      counted = true;
    } else if (arg == "--wait") {
      if (!number(i, kMaxWaitSeconds, objects.waitSeconds))
        return UsageError("--wait takes a number of seconds, 1 to " + std::to_string(kMaxWaitSeconds));
      waited = true;
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--fault" || arg.rfind("--fault=", 0) == 0) {
      std::string kind = arg == "--fault" ? (i + 1 < count ? args[++i] : "") : arg.substr(8);
      if (!ParseFault(kind, fault)) return UsageError("unknown fault '" + kind + "'");
    } else if (arg == "--list-devices") {
      listDevices = true;
    } else if (arg == "--browse") {
      if (!(i + 1 < count && ParseNumber(args[++i], 600000, browseMs)))
        return UsageError("--browse takes milliseconds, 0 to 600000");
    } else if (arg == "--device" || arg.rfind("--device=", 0) == 0) {
      std::string device = arg == "--device" ? (i + 1 < count ? args[++i] : "") : arg.substr(9);
      if (ParsePtpIpDevice(device, ptpipAddress)) {
        ptpip = true;
        continue;
      }
      if (ParseUsbDevice(device, usbName)) {
        usb = true;
        continue;
      }
      if (device == "sim") continue;
      if (!ParseWiaDevice(device, wiaId)) return UsageError("unknown device '" + device + "'");
      if (device == "wia:") return UsageError("no device ID after 'wia:'");
      wia = true;
    } else if (const Operation* op = FindOperation(arg)) {
      chosen.push_back(op);
    } else {
      return UsageError("unknown " + std::string(arg[0] == '-' ? "option" : "operation") +
                        " '" + arg + "'");
    }
  }
  if ((wia || ptpip || usb) && fault.kind != Fault::kNone)
    return UsageError("--fault makes the simulated camera misbehave; it does not go with --device");
  if ((wia || ptpip || usb) && captureShaped)
    return UsageError("the capture flags shape the simulated camera in-process; camsim-server "
                      "and camsim-usb take them for theirs");
  if (listDevices) {
#if defined(_WIN32)
    const int local = ListWiaDevices();
#else
    const int local = ListUsbDevices();
#endif
    return ListNetworkCameras(browseMs) > 0 ? 0 : local;
  }
  if (ptpip && !IsNumericAddress(ptpipAddress)) {
    std::string found;
    if (FindNetworkCamera(ptpipAddress, browseMs, found)) {
      std::printf("demo: found '%s' at %s (DNS-SD)\n", Printable(ptpipAddress).c_str(), found.c_str());
      ptpipAddress = found;
    } else if (ptpipAddress.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") !=
               std::string::npos) {
      std::printf("demo: no camera '%s' on the network (browsed %u ms)\n", Printable(ptpipAddress).c_str(),
                  browseMs);
      return kExitNoCamera;
    }
  }
  const bool tether = objects.mode == ObjectsRequest::kTether;
  if (counted && !tether) return UsageError("--count goes with --tether");
  if (waited && !tether) return UsageError("--wait goes with --tether");
  if (chunked && !tether && objects.mode != ObjectsRequest::kDownload)
    return UsageError("--chunk goes with --download and --tether");
  if (objects.mode != ObjectsRequest::kNone) {
    if (!chosen.empty() || fault.kind != Fault::kNone)
      return UsageError("objects, --download and --tether take no operations and no --fault");
    const auto runObjects = [&](void* device, const EventRoad& events) {
      return RunObjects(objects, device, events);
    };
    if (ptpip) return WithPtpIpCamera(ptpipAddress, runObjects);
    if (usb) return WithUsbCamera(usbName, runObjects);
    if (wia) return RunWiaObjects(wiaId, objects);
    std::unique_ptr<CamSim, decltype(&camsim_destroy)> camera(camsim_create(), camsim_destroy);
    if (!camera) return 1;
    capture.Apply(camera.get());
    SimEvents events(camera.get());  // stops before the camera goes
    return RunObjects(objects, camsim_device(camera.get()), events.Road());
  }
  if (chosen.empty())
    for (const Operation& op : kOperations) chosen.push_back(&op);

  const auto runOperations = [&](void* device) {
    DemoHost host(trace, device);
    return RunOperations(host, chosen);
  };
  if (ptpip) return WithPtpIpCamera(ptpipAddress, [&](void* device, const EventRoad&) { return runOperations(device); });
  if (usb) return WithUsbCamera(usbName, [&](void* device, const EventRoad&) { return runOperations(device); });
  if (wia) return WithWiaCamera(wiaId, runOperations);
  DemoHost host(trace, fault);
  if (!host.camera) {
    std::printf("demo: cannot create the simulated camera\n");
    return 1;
  }
  capture.Apply(host.camera);
  return RunOperations(host, chosen);
}
