/*
 * Carries out one object request on a device: it finds the camptp functions at run time, builds a
 * session with its own buffers, then lists, downloads or tethers. Listing and downloading get
 * their handles from AllHandles, while tethering gets them one at a time from a tracker fed by the
 * camera's events. Download and Tether both hand each object to Fetch, which is where an
 * interruption can stop a transfer. Calls on the session are made one after another from the
 * calling thread; only event posts come from another thread. Failures are printed where they occur
 * and become exit status 1.
 */
#include "demo_objects.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "camptp.h"
#include "demo_interrupt.h"
#include "demo_sha256.h"
#include "demo_text.h"
#include "host_library.h"
#include "result_names.h"

#if defined(_WIN32)
#include <io.h>
// The Windows runtime spells these two with a leading underscore; Bar uses the POSIX names on both
// platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace camsdk_demo {
namespace {

constexpr uint32_t kLongData = 1u << 20;  // the long response buffer's read data
constexpr HRESULT kInvalidObjectHandle = CAM_DEVICE_RESULT(0x2009);

// camptp's functions, loaded from the demo's directory.
struct Ptp {
  // Must stay the first member: members are initialised in declaration order, and each pointer
  // below calls library.Find in its initialiser.
  camsdk_host::HostLibrary library{"camptp"};
// Declares one member and looks it up by its exported name: tether_next becomes a pointer found as
// "camptp_tether_next". Taking the type from the header's declaration keeps calls through the
// pointer checked by the compiler.
#define CAMSDK_DEMO_PTP(name) decltype(&camptp_##name) name = library.Find<decltype(&camptp_##name)>("camptp_" #name);
  CAMSDK_DEMO_PTP(get_storage_ids)
  CAMSDK_DEMO_PTP(get_storage_info)
  CAMSDK_DEMO_PTP(get_object_handles)
  CAMSDK_DEMO_PTP(get_object_info)
  CAMSDK_DEMO_PTP(download_to_directory_ex)
  CAMSDK_DEMO_PTP(initiate_capture)
  CAMSDK_DEMO_PTP(tether_create)
  CAMSDK_DEMO_PTP(tether_destroy)
  CAMSDK_DEMO_PTP(tether_post)
  CAMSDK_DEMO_PTP(tether_expect)
  CAMSDK_DEMO_PTP(tether_next)
  CAMSDK_DEMO_PTP(tether_counts)
#undef CAMSDK_DEMO_PTP
  bool loaded() const {
    // A function added to the list above needs adding here too, since this is the one test made
    // before the pointers are called.
    return get_storage_ids && get_storage_info && get_object_handles && get_object_info &&
           download_to_directory_ex && initiate_capture && tether_create && tether_destroy &&
           tether_post && tether_expect && tether_next && tether_counts;
  }
};

// A session with room for long answers and for chunks of kLongData bytes.
struct Session {
  // The session works directly in the storage of these vectors, so they must not be resized while
  // it is in use. The header size is added to kLongData so that a full chunk still fits behind the
  // response header.
  std::vector<uint8_t> shortCommand = std::vector<uint8_t>(CAM_SHORT_COMMAND_MIN_SIZE),
                       shortResponse = std::vector<uint8_t>(CAM_SHORT_RESPONSE_MIN_SIZE),
                       longCommand = std::vector<uint8_t>(CAM_LONG_COMMAND_MIN_SIZE),
                       longResponse = std::vector<uint8_t>(kLongData + CAM_RESPONSE_HEADER_SIZE);
  CamSession s = {};
  explicit Session(void* device) {
    CamSessionInit(&s, device, shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE, shortResponse.data(),
                   CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(), CAM_LONG_COMMAND_MIN_SIZE,
                   longResponse.data(), static_cast<uint32_t>(longResponse.size()));
  }
};

// Prints any result other than S_OK and returns true for it. That includes success codes such as
// S_FALSE, so a caller that expects one must convert it first, as Tether does.
bool Failed(const char* call, HRESULT hr) {
  if (hr == S_OK) return false;
  std::printf("  ** %s: %s\n", call, camsdk_host::ResultName(hr).c_str());
  const char* meaning = camsdk_host::ResultMeaning(hr);
  if (meaning && *meaning) std::printf("     %s\n", meaning);
  return true;
}

// There is no KiB step: 1048575 gives "1048575 bytes", 1048576 gives "1.0 MiB" and 1610612736
// gives "1.5 GiB".
std::string Size(uint64_t bytes) {
  char text[32];
  if (bytes >= (1ull << 30)) std::snprintf(text, sizeof text, "%.1f GiB", bytes / double(1ull << 30));
  else if (bytes >= (1u << 20)) std::snprintf(text, sizeof text, "%.1f MiB", bytes / double(1u << 20));
  else std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

// The object formats PTP defines, by the names `objects` prints (one word each).
constexpr struct {
  uint16_t code;
  const char* name;
} kFormats[] = {
    {0x3000, "Undefined"}, {0x3001, "Association"}, {0x3002, "Script"}, {0x3003, "Executable"},
    {0x3004, "Text"}, {0x3005, "HTML"}, {0x3006, "DPOF"}, {0x3007, "AIFF"}, {0x3008, "WAV"},
    {0x3009, "MP3"}, {0x300A, "AVI"}, {0x300B, "MPEG"}, {0x300C, "ASF"}, {0x300D, "QuickTime"},
    {0x3800, "Image"}, {0x3801, "EXIF/JPEG"}, {0x3802, "TIFF/EP"}, {0x3803, "FlashPix"},
    {0x3804, "BMP"}, {0x3805, "CIFF"}, {0x3807, "GIF"}, {0x3808, "JFIF"}, {0x3809, "PCD"},
    {0x380A, "PICT"}, {0x380B, "PNG"}, {0x380D, "TIFF"}, {0x380E, "TIFF/IT"}, {0x380F, "JP2"},
    {0x3810, "JPX"},
};

// "0x3801 EXIF/JPEG"; a vendor's format as "0xB101 vendor", any other as "0x3999 ?".
std::string FormatName(uint16_t code) {
  const char* name = (code & 0xF000) == 0xB000 ? "vendor" : "?";
  // A match in the table replaces the fallback name. No code in the table begins with 0xB, so a
  // vendor format keeps "vendor".
  for (const auto& f : kFormats)
    if (f.code == code) name = f.name;
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X %s", code, name);
  return text;
}

// A progress bar on a terminal; nothing otherwise (the line after the download says it).
struct Bar {
  std::string name;
  bool terminal = isatty(fileno(stdout)) != 0;
  // The percentage last drawn; -1 means none yet, so that 0% is drawn too and End can tell whether
  // there is a bar to wipe.
  int shown = -1;
  static void Tell(void* context, uint64_t done, uint64_t total) {
    auto& bar = *static_cast<Bar*>(context);
    if (!bar.terminal) return;
    // An empty object counts as complete, which also avoids dividing by zero. For 1500 of 4000
    // bytes this gives 37, and the bar below gets 37 * 40 / 100 = 14 marks.
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    // Progress may be reported far more often than the whole percentage changes; redrawing only on
    // a change keeps terminal output small.
    if (percent == bar.shown) return;
    bar.shown = percent;
    std::printf("\r  %-16s [%-40s] %3d%%", bar.name.c_str(), std::string(percent * 40 / 100, '#').c_str(), percent);
    std::fflush(stdout);
  }
  void End() const {
    // Overwrites the bar with spaces and returns to column 0, so the next line printed starts
    // clean. A bar with a name of up to 16 characters takes 66 columns.
    if (terminal && shown >= 0) std::printf("\r%78s\r", "");
  }
};

// Downloads `handle` into the directory and prints where it went; with `hash` its
// SHA-256. The first failing call's result, printed unless `quietIfUnknown` and the camera
// does not know the handle.
HRESULT Fetch(Ptp& ptp, CamSession& s, const ObjectsRequest& request, uint32_t handle, bool hash,
              bool quietIfUnknown = false) {
  CamPtpObjectInfo info;
  HRESULT hr = ptp.get_object_info(&s, handle, &info);
  // Tested before Failed so that nothing is printed; Tether reports the unknown handle itself and
  // goes on.
  if (hr == kInvalidObjectHandle && quietIfUnknown) return hr;
  char call[48];
  std::snprintf(call, sizeof call, "camptp_get_object_info(0x%08X)", handle);
  if (Failed(call, hr)) return hr;
  Bar bar{info.filename[0] ? Printable(info.filename) : "(no name)"};
  char path[4096];
  const auto start = std::chrono::steady_clock::now();
  {
    // The block bounds the span: its destructor ends the process if an interruption came
    // meanwhile, on the failing return as well. Reporting and hashing below are therefore reached
    // only when none did.
    const Downloading span;  // an interruption stops it through the stop flag
    CamPtpDownloadOptions options = {};
    options.size = sizeof options;
    options.chunkSize = request.chunk;
    options.progress = Bar::Tell;
    options.context = &bar;
    options.stop = DownloadStop();
    hr = ptp.download_to_directory_ex(&s, handle, request.directory.c_str(), &options, path, sizeof path);
    bar.End();
    if (Failed("camptp_download_to_directory_ex", hr)) return hr;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The rate uses the size from the object's information and counts a megabyte as 1000000 bytes:
  // 12000000 bytes in 1.5 s prints 8.0 MB/s.
  std::printf("  0x%08X  %s  %u bytes  (%.1f MB/s)\n", handle, Printable(path).c_str(), info.compressedSize,
              seconds > 0 ? info.compressedSize / seconds / 1e6 : 0.0);
  if (hash) {
    // Hashes the file as read back from disk, not the bytes as they arrived. An empty string means
    // it could not be hashed, and the fetch then counts as failed although the download succeeded.
    const std::string sum = FileSha256(path);
    if (sum.empty()) {
      std::printf("  ** %s: cannot be read back to hash it\n", Printable(path).c_str());
      return E_FAIL;
    }
    std::printf("              sha256 %s\n", sum.c_str());
  }
  return S_OK;
}

// Every object's handle, over every storage.
bool AllHandles(Ptp& ptp, CamSession& s, std::vector<uint32_t>& handles) {
  uint32_t* list = nullptr;
  uint32_t count = 0;
  if (Failed("camptp_get_object_handles",
             ptp.get_object_handles(&s, CAMPTP_ALL_STORAGES, CAMPTP_ANY_FORMAT, 0, &list, &count)))
    return false;
  // Copies the handles so that the library's allocation can be released here and callers own a
  // plain vector. A camera without objects gives an empty vector and still succeeds.
  handles.assign(list, list + count);
  CoTaskMemFree(list);
  return true;
}

int List(Ptp& ptp, CamSession& s) {
  std::printf("== objects: the camera's storages and objects\n");
  uint32_t* ids = nullptr;
  uint32_t storages = 0;
  if (Failed("camptp_get_storage_ids", ptp.get_storage_ids(&s, &ids, &storages))) return 1;
  // Frees the storage identifiers on every way out, including the early returns in the loops
  // below.
  std::unique_ptr<uint32_t, decltype(&CoTaskMemFree)> held(ids, CoTaskMemFree);
  for (uint32_t i = 0; i < storages; ++i) {
    CamPtpStorageInfo info;
    if (Failed("camptp_get_storage_info", ptp.get_storage_info(&s, ids[i], &info))) return 1;
    std::printf("  storage 0x%08X: %s \"%s\", %s, %s free\n", ids[i], Printable(info.description).c_str(),
                Printable(info.volumeLabel).c_str(), Size(info.maxCapacity).c_str(),
                Size(info.freeSpaceInBytes).c_str());
  }
  std::vector<uint32_t> handles;
  if (!AllHandles(ptp, s, handles)) return 1;
  std::printf("  %-10s  %-16s  %12s  %-16s  %s\n", "handle", "format", "size", "name", "captured");
  for (uint32_t handle : handles) {
    CamPtpObjectInfo info;
    if (Failed("camptp_get_object_info", ptp.get_object_info(&s, handle, &info))) return 1;
    std::printf("  0x%08X  %-16s  %12u  %-16s  %s\n", handle, FormatName(info.objectFormat).c_str(),
                info.compressedSize, info.filename[0] ? Printable(info.filename).c_str() : "(no name)",
                Printable(info.captureDate).c_str());
  }
  std::printf("demo: %u storage%s, %zu objects\n", storages, storages == 1 ? "" : "s", handles.size());
  return 0;
}

int Download(Ptp& ptp, CamSession& s, const ObjectsRequest& request) {
  std::printf("== download: objects into %s\n", Printable(request.directory).c_str());
  std::vector<uint32_t> handles = request.handles;
  // No handles in the request means every object on the camera; if that is none, the result is 0
  // of 0 and status 0.
  if (handles.empty() && !AllHandles(ptp, s, handles)) return 1;
  size_t failures = 0;
  // The comparison adds 0 or 1, so one failure does not stop the rest: with one of three failing,
  // the summary says 2 of 3 and the status is 1.
  for (uint32_t handle : handles) failures += Fetch(ptp, s, request, handle, false) != S_OK;
  std::printf("demo: %zu of %zu objects downloaded\n", handles.size() - failures, handles.size());
  return failures ? 1 : 0;
}

const char* Plural(uint32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Takes request.count pictures; fetches every object the camera announces, once each, in
// order, through camptp's tether tracker, which the road's events feed.
int Tether(Ptp& ptp, CamSession& s, const ObjectsRequest& request, const EventRoad& events) {
  std::printf("== tether: %u %s into %s, waiting up to %u s for each\n", request.count,
              Plural(request.count, "picture", "pictures"), Printable(request.directory).c_str(),
              request.waitSeconds);
  CamPtpTether* tracker = nullptr;
  if (Failed("camptp_tether_create", ptp.tether_create(&tracker))) return 1;
  // Declared before the listener guard below because locals are destroyed in reverse order:
  // listening stops first, then the tracker that the callback posts to is destroyed.
  std::unique_ptr<CamPtpTether, decltype(ptp.tether_destroy)> held(tracker, ptp.tether_destroy);
  if (Failed("listening for the camera's events", events.listen(ptp.tether_post, tracker))) return 1;
  struct StopListening {  // before the tracker goes: no post after it
    const EventRoad& road;
    ~StopListening() { road.listen(nullptr, nullptr); }
  } stop{events};

  uint32_t fetched = 0, unknown = 0;
  for (uint32_t shot = 1; shot <= request.count; ++shot) {
    CamPtpTetherCounts before = {};
    ptp.tether_counts(tracker, &before);
    // Comes before the capture because events arrive on the road's own thread, possibly while
    // initiate_capture is still running. The longest documented wait, 86400 s, is 86400000 ms and
    // fits in 32 bits.
    ptp.tether_expect(tracker, request.waitSeconds * 1000);
    if (Failed("camptp_initiate_capture", ptp.initiate_capture(&s, 0, 0))) return 1;
    uint32_t handle = 0;
    HRESULT hr;
    // Each S_OK delivers one handle, fetched before the next is asked for. S_FALSE is the normal
    // end of a picture; other results are sorted out after the loop.
    while ((hr = ptp.tether_next(tracker, &handle)) == S_OK) {
      std::printf("  picture %u: object 0x%08X\n", shot, handle);
      const HRESULT got = Fetch(ptp, s, request, handle, true, true);
      if (got == kInvalidObjectHandle) {
        std::printf("  ** object 0x%08X: the camera does not know it (Invalid ObjectHandle); skipped\n", handle);
        ++unknown;
      } else if (got != S_OK) {
        return 1;
      } else {
        ++fetched;
      }
    }
    if (hr == CAMPTP_E_NO_PICTURE) {
      // Silence can also mean that the event connection broke, so its status decides which cause
      // is printed. Either way the tether ends.
      const HRESULT road = events.status();
      if (road == S_OK) std::printf("  ** picture %u: no object announced within %u s\n", shot, request.waitSeconds);
      else Failed("waiting for ObjectAdded", road);
      return 1;
    }
    if (Failed("camptp_tether_next", hr == S_FALSE ? S_OK : hr)) return 1;
    CamPtpTetherCounts after = {};
    ptp.tether_counts(tracker, &after);
    // The counter runs over the whole tether, so only a change since the snapshot taken before
    // this shot concerns this picture. It is a note, not a failure.
    if (after.timedOut != before.timedOut)
      std::printf("  (picture %u: no CaptureComplete within %u s; its objects so far were taken)\n", shot,
                  request.waitSeconds);
  }
  CamPtpTetherCounts counts = {};
  ptp.tether_counts(tracker, &counts);
  std::printf("demo: %u %s taken, %u %s downloaded", request.count, Plural(request.count, "picture", "pictures"),
              fetched, Plural(fetched, "object", "objects"));
  if (counts.duplicates) std::printf(", %u repeated %s skipped", counts.duplicates, Plural(counts.duplicates, "announcement", "announcements"));
  if (unknown) std::printf(", %u unknown %s skipped", unknown, Plural(unknown, "object", "objects"));
  if (counts.dropped) std::printf(", %u %s dropped", counts.dropped, Plural(counts.dropped, "announcement", "announcements"));
  std::printf("\n");
  return 0;
}

}  // namespace

int RunObjects(const ObjectsRequest& request, void* device, const EventRoad& events) {
  Ptp ptp;
  if (!ptp.loaded()) {
    std::printf("demo: cannot load the standard operations: %s\n", ptp.library.error().c_str());
    return 1;
  }
  HandleInterrupts();
  Session session(device);
  switch (request.mode) {
    case ObjectsRequest::kList:
      return List(ptp, session.s);
    case ObjectsRequest::kDownload:
      return Download(ptp, session.s, request);
    case ObjectsRequest::kTether:
      // An empty std::function tests false, which is how a device without events is recognised.
      // Tether also calls events.status, so a road that sets listen must set status too: calling
      // an empty one throws.
      if (!events.listen) {
        std::printf("demo: --tether needs a camera with events\n");
        return 2;
      }
      return Tether(ptp, session.s, request, events);
    case ObjectsRequest::kNone:
      break;
  }
  return 0;
}

}  // namespace camsdk_demo
