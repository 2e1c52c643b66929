/*
 * Lists, downloads or captures pictures on a camera through camptp functions found at run time.
 * RunObjects resolves those functions first, then builds one CamSession over the device with
 * buffers it owns, and passes both to the job that the request's mode picks. Results of the camptp
 * calls go through Failed, which prints a bad one and lets the caller stop or count it.
 * Downloading and tethering meet in Fetch, which saves one object; tethering learns its handle
 * from the camera's event, downloading from the request or from AllHandles.
 */
#include "demo_objects.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include "camptp.h"
#include "demo_sha256.h"
#include "host_library.h"
#include "result_names.h"

#if defined(_WIN32)
#include <io.h>
// The Windows C runtime declares these with a leading underscore; the two names let Bar use one
// spelling on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace camsdk_demo {
namespace {

constexpr uint32_t kLongData = 1u << 20;     // the long response buffer's read data
constexpr uint32_t kEventTimeoutMs = 10000;  // for a picture to be announced

// camptp's functions, loaded from the demo's directory.
struct Ptp {
  // Has to stay the first member: members initialise in order of declaration, and the pointers
  // below are looked up in it.
  camsdk_host::HostLibrary library{"camptp"};
// Declares a member and looks it up at once: get_storage_ids becomes a pointer of
// camptp_get_storage_ids's own type, found under the name "camptp_get_storage_ids". Taking the
// type from the header keeps calls and declarations in step.
#define CAMSDK_DEMO_PTP(name) decltype(&camptp_##name) name = library.Find<decltype(&camptp_##name)>("camptp_" #name);
  CAMSDK_DEMO_PTP(get_storage_ids)
  CAMSDK_DEMO_PTP(get_storage_info)
  CAMSDK_DEMO_PTP(get_object_handles)
  CAMSDK_DEMO_PTP(get_object_info)
  CAMSDK_DEMO_PTP(download_to_directory)
  CAMSDK_DEMO_PTP(initiate_capture)
#undef CAMSDK_DEMO_PTP
  bool loaded() const {
    // A function added to the list above must be added here too, or a failed lookup would surface
    // only as a call through a null pointer.
    return get_storage_ids && get_storage_info && get_object_handles && get_object_info &&
           download_to_directory && initiate_capture;
  }
};

// A session with room for long answers and for chunks of kLongData bytes.
struct Session {
  std::vector<uint8_t> shortCommand = std::vector<uint8_t>(CAM_SHORT_COMMAND_MIN_SIZE),
                       shortResponse = std::vector<uint8_t>(CAM_SHORT_RESPONSE_MIN_SIZE),
                       longCommand = std::vector<uint8_t>(CAM_LONG_COMMAND_MIN_SIZE),
                       longResponse = std::vector<uint8_t>(kLongData + CAM_RESPONSE_HEADER_SIZE);
  // Declared after the vectors so that their storage exists when the constructor hands out
  // pointers into it. The vectors must not be resized or replaced while the session is in use.
  CamSession s = {};
  explicit Session(void* device) {
    CamSessionInit(&s, device, shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE, shortResponse.data(),
                   CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(), CAM_LONG_COMMAND_MIN_SIZE,
                   longResponse.data(), static_cast<uint32_t>(longResponse.size()));
  }
};

// Anything but S_OK counts as failure, S_FALSE included, so a caller for whom S_FALSE has a
// meaning of its own must test for it first, as Tether does.
bool Failed(const char* call, HRESULT hr) {
  if (hr == S_OK) return false;
  std::printf("  ** %s: %s\n", call, camsdk_host::ResultName(hr).c_str());
  const char* meaning = camsdk_host::ResultMeaning(hr);
  if (meaning && *meaning) std::printf("     %s\n", meaning);
  return true;
}

// Units are binary and the division is done in double: 1610612736 bytes gives "1.5 GiB", while
// 1048575 is still printed in bytes.
std::string Size(uint64_t bytes) {
  char text[32];
  if (bytes >= (1ull << 30)) std::snprintf(text, sizeof text, "%.1f GiB", bytes / double(1ull << 30));
  else if (bytes >= (1u << 20)) std::snprintf(text, sizeof text, "%.1f MiB", bytes / double(1u << 20));
  else std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

// A progress bar on a terminal; nothing otherwise (the line after the download says it).
struct Bar {
  std::string name;
  bool terminal = isatty(fileno(stdout)) != 0;
  int shown = -1;
  static void Tell(void* context, uint64_t done, uint64_t total) {
    auto& bar = *static_cast<Bar*>(context);
    if (!bar.terminal) return;
    // With 524288 of 2097152 bytes done this is 25, drawn as 25 * 40 / 100 = 10 marks. A total of
    // zero counts as complete, which also avoids dividing by it.
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    // Redraws only when the whole percentage changes, however often the download reports progress.
    if (percent == bar.shown) return;
    bar.shown = percent;
    std::printf("\r  %-16s [%-40s] %3d%%", bar.name.c_str(), std::string(percent * 40 / 100, '#').c_str(), percent);
    std::fflush(stdout);
  }
  void End() const {
    // Overwrites the bar with 78 blanks and returns to column one. The bar takes 66 columns when
    // the name fits its 16. Nothing is erased if no bar was drawn.
    if (terminal && shown >= 0) std::printf("\r%78s\r", "");
  }
};

// Downloads `handle` into the directory and prints where it went; with `hash` its SHA-256.
bool Fetch(Ptp& ptp, CamSession& s, const ObjectsRequest& request, uint32_t handle, bool hash) {
  CamPtpObjectInfo info;
  if (Failed("camptp_get_object_info", ptp.get_object_info(&s, handle, &info))) return false;
  Bar bar{info.filename[0] ? info.filename : "(no name)"};
  char path[4096];
  const auto start = std::chrono::steady_clock::now();
  const HRESULT hr = ptp.download_to_directory(&s, handle, request.directory.c_str(), 0, request.chunk,
                                               Bar::Tell, &bar, path, sizeof path);
  // Comes before the result is examined, so that an error message also starts on a cleared line.
  bar.End();
  if (Failed("camptp_download_to_directory", hr)) return false;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The rate is in decimal megabytes: 5000000 bytes in half a second print as 10.0 MB/s. Hashing
  // comes later and does not count towards the time.
  std::printf("  0x%08X  %s  %u bytes  (%.1f MB/s)\n", handle, path, info.compressedSize,
              seconds > 0 ? info.compressedSize / seconds / 1e6 : 0.0);
  // The digest is taken from the saved file, not from the bytes in transit, so it covers what was
  // written to disk.
  if (hash) std::printf("              sha256 %s\n", FileSha256(path).c_str());
  return true;
}

// Every object's handle, over every storage.
bool AllHandles(Ptp& ptp, CamSession& s, std::vector<uint32_t>& handles) {
  uint32_t* list = nullptr;
  uint32_t count = 0;
  if (Failed("camptp_get_object_handles",
             ptp.get_object_handles(&s, CAMPTP_ALL_STORAGES, CAMPTP_ANY_FORMAT, 0, &list, &count)))
    return false;
  // The handles are copied out so that the array can be released here and callers have nothing to
  // free.
  handles.assign(list, list + count);
  CoTaskMemFree(list);
  return true;
}

int List(Ptp& ptp, CamSession& s) {
  std::printf("== objects: the camera's storages and objects\n");
  uint32_t* ids = nullptr;
  uint32_t storages = 0;
  if (Failed("camptp_get_storage_ids", ptp.get_storage_ids(&s, &ids, &storages))) return 1;
  // Owns the array from here on, so the early returns in the loop and after it release it as well.
  std::unique_ptr<uint32_t, decltype(&CoTaskMemFree)> held(ids, CoTaskMemFree);
  for (uint32_t i = 0; i < storages; ++i) {
    CamPtpStorageInfo info;
    if (Failed("camptp_get_storage_info", ptp.get_storage_info(&s, ids[i], &info))) return 1;
    std::printf("  storage 0x%08X: %s \"%s\", %s, %s free\n", ids[i], info.description,
                info.volumeLabel, Size(info.maxCapacity).c_str(), Size(info.freeSpaceInBytes).c_str());
  }
  std::vector<uint32_t> handles;
  if (!AllHandles(ptp, s, handles)) return 1;
  std::printf("  %-10s  %-6s  %12s  %-16s  %s\n", "handle", "format", "size", "name", "captured");
  for (uint32_t handle : handles) {
    CamPtpObjectInfo info;
    if (Failed("camptp_get_object_info", ptp.get_object_info(&s, handle, &info))) return 1;
    std::printf("  0x%08X  0x%04X  %12u  %-16s  %s\n", handle, info.objectFormat, info.compressedSize,
                info.filename[0] ? info.filename : "(no name)", info.captureDate);
  }
  std::printf("demo: %u storage%s, %zu objects\n", storages, storages == 1 ? "" : "s", handles.size());
  return 0;
}

int Download(Ptp& ptp, CamSession& s, const ObjectsRequest& request) {
  std::printf("== download: objects into %s\n", request.directory.c_str());
  std::vector<uint32_t> handles = request.handles;
  if (handles.empty() && !AllHandles(ptp, s, handles)) return 1;
  uint32_t failures = 0;
  // A failed object is counted and the rest are still tried; one failure is enough for exit status
  // 1.
  for (uint32_t handle : handles) failures += !Fetch(ptp, s, request, handle, false);
  std::printf("demo: %zu of %zu objects downloaded\n", handles.size() - failures, handles.size());
  return failures ? 1 : 0;
}

int Tether(Ptp& ptp, CamSession& s, const ObjectsRequest& request, const WaitEvent& wait) {
  std::printf("== tether: %u picture%s into %s\n", request.count, request.count == 1 ? "" : "s",
              request.directory.c_str());
  for (uint32_t shot = 1; shot <= request.count; ++shot) {
    if (Failed("camptp_initiate_capture", ptp.initiate_capture(&s, 0, 0))) return 1;
    // The camera announces the picture with ObjectAdded; other events go by.
    CamEvent event = {};
    HRESULT hr;
    // Each pass waits up to the full timeout again, so unrelated events extend the total wait
    // beyond kEventTimeoutMs.
    do {
      hr = wait(event, kEventTimeoutMs);
    } while (hr == S_OK && event.code != CAMPTP_EVENT_OBJECT_ADDED);
    // S_FALSE means that no event came in time, not that the transport failed, so it gets its own
    // message before Failed sees the result.
    if (hr == S_FALSE) {
      std::printf("  ** no ObjectAdded within %u ms\n", kEventTimeoutMs);
      return 1;
    }
    if (Failed("waiting for ObjectAdded", hr)) return 1;
    std::printf("  picture %u: object 0x%08X\n", shot, event.params[0]);
    if (!Fetch(ptp, s, request, event.params[0], true)) return 1;
  }
  std::printf("demo: %u picture%s taken and downloaded\n", request.count, request.count == 1 ? "" : "s");
  return 0;
}

}  // namespace

bool ParseHandle(const std::string& text, uint32_t& handle) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // strtoull accepts a minus sign and wraps the value, which could land back in range, hence the
  // test of the first character. A number too big for it comes back as the largest value and fails
  // the range test.
  if (*end != '\0' || value > 0xFFFFFFFFull || text[0] == '-') return false;
  handle = static_cast<uint32_t>(value);
  return true;
}

int RunObjects(const ObjectsRequest& request, void* device, const WaitEvent& wait) {
  Ptp ptp;
  if (!ptp.loaded()) {
    std::printf("demo: cannot load the standard operations: %s\n", ptp.library.error().c_str());
    return 1;
  }
  Session session(device);
  switch (request.mode) {
    case ObjectsRequest::kList:
      return List(ptp, session.s);
    case ObjectsRequest::kDownload:
      return Download(ptp, session.s, request);
    case ObjectsRequest::kTether:
      // Checked before any capture, since without events the new picture's handle would never be
      // learnt.
      if (!wait) {
        std::printf("demo: --tether needs a camera with an event channel (--device ptpip://...)\n");
        return 2;
      }
      return Tether(ptp, session.s, request, wait);
    case ObjectsRequest::kNone:
      break;
  }
  return 0;
}

}  // namespace camsdk_demo
