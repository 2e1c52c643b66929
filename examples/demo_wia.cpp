// A real camera on Windows, found through WIA with camwia.dll (wia/camwia.h):
// --list-devices prints the cameras WIA finds; --device wia[:ID] opens one (the first
// when no ID is given) and the demo runs its operations on it, or lists its pictures
// (objects), downloads them (--download DIR [ITEM...]) or takes and fetches them
// (--tether DIR --count N) through camwia's items, transfers and events. Elsewhere each
// says that WIA exists only on Windows.
#include "demo_host.h"
#include "demo_interrupt.h"
#include "demo_objects.h"
#include "demo_text.h"

#if defined(_WIN32)
#include <objbase.h>
#include <wia.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <set>

#include "camwia.h"
#include "demo_sha256.h"
#endif

namespace camsdk_demo {

// Accepts exactly "wia" or text that starts with "wia:". Both "wia" and "wia:" leave id empty,
// which WithWiaCamera takes as a request for the first camera. When the result is false, id keeps
// its old value.
bool ParseWiaDevice(const std::string& text, std::string& id) {
  if (text == "wia") {
    id.clear();
    return true;
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // "wia:7" passes and substr(4) leaves "7", while "xwia:7" is refused.
  if (text.rfind("wia:", 0) != 0) return false;
  id = text.substr(4);
  return true;
}

#if !defined(_WIN32)

int ListWiaDevices() {
  std::printf("demo: WIA exists only on Windows; here the demo drives the simulated camera\n");
  return kExitCannotReach;
}

int WithWiaCamera(const std::string&, const std::function<int(void*)>&) { return ListWiaDevices(); }

int RunWiaObjects(const std::string&, const ObjectsRequest&) { return ListWiaDevices(); }

#else

namespace {

// "0x80004001 (E_NOTIMPL)": the results camwia documents, by name.
std::string WiaResultName(HRESULT hr) {
  static constexpr struct {
    HRESULT code;
    const char* name;
  } kNames[] = {
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_ACCESSDENIED, "E_ACCESSDENIED"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
      {CAMWIA_E_NO_WIA, "CAMWIA_E_NO_WIA"},
      {CAMWIA_E_NO_CAMERA, "CAMWIA_E_NO_CAMERA"},
      {CAMWIA_E_NO_EXTRAS, "CAMWIA_E_NO_EXTRAS"},
      {WIA_S_NO_DEVICE_AVAILABLE, "WIA_S_NO_DEVICE_AVAILABLE"},
      {WIA_ERROR_OFFLINE, "WIA_ERROR_OFFLINE"},
      {WIA_ERROR_BUSY, "WIA_ERROR_BUSY"},
  };
  char text[64];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  // A code outside the table is still reported, as its bare hexadecimal value.
  for (const auto& n : kNames)
    if (n.code == hr) return std::string(text) + " (" + n.name + ")";
  return text;
}

// What a failure of camwia means, in one line, and the demo's exit status for it.
int ReportWiaFailure(HRESULT hr, uint32_t step) {
  const std::string result = WiaResultName(hr);
  // Tested before the step, because this result has its own exit status whichever step reported
  // it. All other failures share kExitCannotReach, and the step only chooses the wording.
  if (hr == CAMWIA_E_NO_CAMERA) {
    std::printf("demo: no WIA camera was found (is one connected, switched on, and in its "
                "PTP mode?)\n");
    return kExitNoCamera;
  }
  switch (step) {
    case CAMWIA_STEP_COM:
      std::printf("demo: COM is not usable on this thread: %s\n", result.c_str());
      break;
    case CAMWIA_STEP_MANAGER:
      std::printf("demo: WIA is not available here (its device manager cannot be created): "
                  "%s\n", result.c_str());
      break;
    case CAMWIA_STEP_ENUMERATE:
      std::printf("demo: WIA cannot enumerate its devices: %s\n", result.c_str());
      break;
    case CAMWIA_STEP_PROPERTIES:
      std::printf("demo: WIA cannot read a device's properties: %s\n", result.c_str());
      break;
    case CAMWIA_STEP_CREATE_DEVICE:
      std::printf("demo: WIA could not create the device: %s%s\n", result.c_str(),
                  hr == WIA_S_NO_DEVICE_AVAILABLE ? ": no device with that ID is connected" : "");
      break;
    case CAMWIA_STEP_EXTRAS:
      std::printf("demo: the device has no IWiaItemExtras, so it cannot carry PTP vendor "
                  "commands: %s\n", result.c_str());
      break;
    default:
      std::printf("demo: camwia failed: %s\n", result.c_str());
      break;
  }
  return kExitCannotReach;
}

// camwia.dll, loaded as the demo loads every library: by file name, from its directory.
struct Camwia {
  camsdk_host::HostLibrary library{"camwia"};
  PFN_camwia_list_devices list = library.Find<PFN_camwia_list_devices>("camwia_list_devices");
  PFN_camwia_open_device open = library.Find<PFN_camwia_open_device>("camwia_open_device");
  PFN_camwia_close_device close = library.Find<PFN_camwia_close_device>("camwia_close_device");
  PFN_camwia_list_items listItems = library.Find<PFN_camwia_list_items>("camwia_list_items");
  PFN_camwia_download download = library.Find<PFN_camwia_download>("camwia_download");
  PFN_camwia_take_picture takePicture = library.Find<PFN_camwia_take_picture>("camwia_take_picture");
  PFN_camwia_watch_events watch = library.Find<PFN_camwia_watch_events>("camwia_watch_events");
  PFN_camwia_unwatch_events unwatch = library.Find<PFN_camwia_unwatch_events>("camwia_unwatch_events");
  bool Loaded() const {
    if (list && open && close && listItems && download && takePicture && watch && unwatch) return true;
    std::printf("demo: cannot load camwia.dll: %s\n", library.error().c_str());
    return false;
  }
};

// The host's COM for the demo's main thread: a single-threaded apartment, as a window
// application has.
struct ComApartment {
  // Kept for the destructor, since only a successful call may be balanced by CoUninitialize.
  // S_FALSE, meaning COM was already initialized on this thread, is a success too and needs its
  // own balancing call.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComApartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

int ListWiaDevices() {
  const Camwia camwia;
  if (!camwia.Loaded()) return kExitCannotReach;
  CamWiaDevice* devices = nullptr;
  uint32_t count = 0, step = 0;
  const HRESULT hr = camwia.list(CAMWIA_LIST_CAMERAS, &devices, &count, &step);
  if (FAILED(hr)) return ReportWiaFailure(hr, step);
  if (count == 0) return ReportWiaFailure(CAMWIA_E_NO_CAMERA, CAMWIA_STEP_ENUMERATE);
  std::printf("WIA cameras (open one with --device wia:ID):\n");
  for (uint32_t i = 0; i < count; ++i) {
    std::printf("  %s\n    ID %s\n    made by %s", Printable(Utf8(devices[i].name)).c_str(),
                Printable(Utf8(devices[i].id)).c_str(), Printable(Utf8(devices[i].manufacturer)).c_str());
    if (devices[i].description[0] != L'\0')
      std::printf(", %s", Printable(Utf8(devices[i].description)).c_str());
    std::printf("\n");
  }
  CoTaskMemFree(devices);
  return 0;
}

namespace {

// A camwia call that failed, as the other roads print one: its result's name and meaning,
// and the step camwia names.
bool Failed(const char* call, HRESULT hr, uint32_t step) {
  if (SUCCEEDED(hr)) return false;
  std::printf("  ** %s: %s (step %u)\n", call, camsdk_host::ResultName(hr).c_str(), step);
  const char* meaning = camsdk_host::ResultMeaning(hr);
  if (meaning && *meaning) std::printf("     %s\n", meaning);
  return true;
}

// The picture formats camwia lists, by the names `objects` prints.
std::string FormatName(const GUID& format) {
  static const struct {
    const GUID* guid;
    const char* name;
  } kFormats[] = {{&WiaImgFmt_JPEG, "JPEG"}, {&WiaImgFmt_TIFF, "TIFF"}, {&WiaImgFmt_BMP, "BMP"},
                  {&WiaImgFmt_PNG, "PNG"},   {&WiaImgFmt_GIF, "GIF"},   {&WiaImgFmt_EXIF, "EXIF"}};
  for (const auto& f : kFormats)
    if (IsEqualGUID(format, *f.guid)) return f.name;
  return IsEqualGUID(format, GUID{}) ? "-" : "other";
}

std::string Captured(const SYSTEMTIME& t) {
  if (t.wYear == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return text;
}

uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// The camera's items, freed when they go.
struct Items {
  CamWiaItem* items = nullptr;
  uint32_t count = 0;
  ~Items() { CoTaskMemFree(items); }
};

// Stops a download when the demo is interrupted (camwia then leaves no file).
int StopWhenInterrupted(void*, uint64_t, uint64_t) { return *DownloadStop() != 0; }

// Downloads the item into the directory and prints where it went; with `hash` its
// SHA-256.
HRESULT Fetch(const Camwia& camwia, IWiaItemExtras* camera, const std::string& directory,
              const std::wstring& fullName, const std::string& label, bool hash) {
  wchar_t path[4096];
  uint32_t step = 0;
  const auto start = std::chrono::steady_clock::now();
  HRESULT hr;
  {
    const Downloading span;
    hr = camwia.download(camera, fullName.c_str(), Wide(directory).c_str(), 0, StopWhenInterrupted, nullptr,
                         path, 4096, &step);
  }
  if (Failed("camwia_download", hr, step)) return hr;
  const std::string where = Utf8(path);
  const std::string sum = FileSha256(where);
  const uint64_t size = FileSize(where);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("  %-10s  %s  %llu bytes  (%.1f MB/s)\n", label.c_str(), Printable(where).c_str(),
              static_cast<unsigned long long>(size), seconds > 0 ? size / seconds / 1e6 : 0.0);
  if (hash) {
    if (sum.empty()) {
      std::printf("  ** %s: cannot be read back to hash it\n", Printable(where).c_str());
      return E_FAIL;
    }
    std::printf("              sha256 %s\n", sum.c_str());
  }
  return S_OK;
}

int ListItems(const Camwia& camwia, IWiaItemExtras* camera) {
  std::printf("== objects: the camera's items\n");
  Items items;
  uint32_t step = 0;
  if (Failed("camwia_list_items", camwia.listItems(camera, &items.items, &items.count, &step), step)) return 1;
  std::printf("  %-10s  %-16s  %12s  %-16s  %s\n", "item", "format", "size", "name", "captured");
  uint32_t folders = 0;
  for (uint32_t i = 0; i < items.count; ++i) {
    const CamWiaItem& item = items.items[i];
    const bool folder = item.type & CAMWIA_ITEM_FOLDER;
    folders += folder;
    std::printf("  %-10u  %-16s  %12llu  %-16s  %s\n", i, folder ? "folder" : FormatName(item.format).c_str(),
                static_cast<unsigned long long>(item.size), Printable(Utf8(item.fileName)).c_str(),
                Captured(item.time).c_str());
  }
  std::printf("demo: %u folder%s, %u objects\n", folders, folders == 1 ? "" : "s", items.count - folders);
  return 0;
}

int DownloadItems(const Camwia& camwia, IWiaItemExtras* camera, const ObjectsRequest& request) {
  std::printf("== download: objects into %s\n", Printable(request.directory).c_str());
  Items items;
  uint32_t step = 0;
  if (Failed("camwia_list_items", camwia.listItems(camera, &items.items, &items.count, &step), step)) return 1;
  std::vector<uint32_t> chosen = request.handles;  // the listing's item numbers
  if (chosen.empty())
    for (uint32_t i = 0; i < items.count; ++i)
      if (!(items.items[i].type & CAMWIA_ITEM_FOLDER)) chosen.push_back(i);
  size_t failures = 0;
  for (uint32_t i : chosen) {
    if (i >= items.count) {
      std::printf("  ** item %u: the camera lists %u items\n", i, items.count);
      ++failures;
      continue;
    }
    failures += Fetch(camwia, camera, request.directory, items.items[i].fullName, std::to_string(i), false) != S_OK;
  }
  std::printf("demo: %zu of %zu objects downloaded\n", chosen.size() - failures, chosen.size());
  return failures ? 1 : 0;
}

// The items the camera announces (WIA_EVENT_ITEM_CREATED), in order, and whether it went.
struct Announced {
  std::mutex lock;
  std::deque<std::wstring> names;
  bool disconnected = false;
  HANDLE arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ~Announced() { CloseHandle(arrived); }
  static void Heard(void* context, uint32_t event, const wchar_t* fullName) {
    auto& a = *static_cast<Announced*>(context);
    {
      std::lock_guard<std::mutex> hold(a.lock);
      if (event == CAMWIA_EVENT_ITEM_CREATED) a.names.emplace_back(fullName);
      if (event == CAMWIA_EVENT_DISCONNECTED) a.disconnected = true;
    }
    SetEvent(a.arrived);
  }
  // The next name announced, waiting until `deadline`, dispatching the thread's COM calls
  // meanwhile (in an STA, WIA's events arrive that way); false when none came.
  bool Next(std::chrono::steady_clock::time_point deadline, std::wstring& name) {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock);
        if (!names.empty()) {
          name = std::move(names.front());
          names.pop_front();
          return true;
        }
        if (disconnected) return false;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      DWORD index = 0;
      CoWaitForMultipleHandles(COWAIT_DISPATCH_CALLS, static_cast<DWORD>(left.count()), 1, &arrived, &index);
    }
  }
};

const char* Plural(uint32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Takes request.count pictures; fetches every item the camera announces, once each, in
// order, with its SHA-256.
int TetherItems(const Camwia& camwia, IWiaItemExtras* camera, const ObjectsRequest& request) {
  std::printf("== tether: %u %s into %s, waiting up to %u s for each\n", request.count,
              Plural(request.count, "picture", "pictures"), Printable(request.directory).c_str(),
              request.waitSeconds);
  Announced announced;
  CamWiaWatch* watch = nullptr;
  uint32_t step = 0;
  if (Failed("camwia_watch_events", camwia.watch(camera, Announced::Heard, &announced, &watch, &step), step))
    return 1;
  struct Unwatch {
    const Camwia& camwia;
    CamWiaWatch* watch;
    ~Unwatch() { camwia.unwatch(watch); }
  } unwatch{camwia, watch};

  std::set<std::wstring> fetchedNames, namedByCommand;
  uint32_t fetched = 0, repeated = 0;
  for (uint32_t shot = 1; shot <= request.count; ++shot) {
    CamWiaItem* taken = nullptr;
    if (Failed("camwia_take_picture", camwia.takePicture(camera, &taken, &step), step)) return 1;
    if (taken) {  // the command named its item: it counts as announced, its event too
      std::lock_guard<std::mutex> hold(announced.lock);
      announced.names.emplace_back(taken->fullName);
      namedByCommand.insert(taken->fullName);
    }
    CoTaskMemFree(taken);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.waitSeconds);
    std::wstring name;
    uint32_t thisShot = 0;
    // The picture's items: every one announced by its deadline, the first waited for.
    while (announced.Next(thisShot ? std::chrono::steady_clock::now() : deadline, name)) {
      if (!fetchedNames.insert(name).second) {
        if (namedByCommand.erase(name) == 0) ++repeated;  // not the command's own naming
        continue;
      }
      std::printf("  picture %u: item %s\n", shot, Printable(Utf8(name)).c_str());
      if (Fetch(camwia, camera, request.directory, name, "", true) != S_OK) return 1;
      ++fetched, ++thisShot;
    }
    if (thisShot == 0) {
      if (announced.disconnected) std::printf("  ** picture %u: the camera was disconnected\n", shot);
      else std::printf("  ** picture %u: no item announced within %u s\n", shot, request.waitSeconds);
      return 1;
    }
  }
  std::printf("demo: %u %s taken, %u %s downloaded", request.count, Plural(request.count, "picture", "pictures"),
              fetched, Plural(fetched, "object", "objects"));
  if (repeated) std::printf(", %u repeated %s skipped", repeated, Plural(repeated, "announcement", "announcements"));
  std::printf("\n");
  return 0;
}

// Opens camera `id` (the first found when empty) in the main thread's apartment, gives it
// to `run` and closes it; the demo's exit status.
int WithOpenedCamera(const std::string& id,
                     const std::function<int(const Camwia& camwia, IWiaItemExtras* camera)>& run) {
  const ComApartment com;
  const Camwia camwia;
  if (!camwia.Loaded()) return kExitCannotReach;
  const std::wstring wideId = Wide(id);
  IWiaItemExtras* camera = nullptr;
  uint32_t step = 0;
  const HRESULT hr = camwia.open(id.empty() ? nullptr : wideId.c_str(), &camera, &step);
  if (FAILED(hr)) return ReportWiaFailure(hr, step);
  std::printf("demo: WIA camera %s opened\n\n", id.empty() ? "(the first found)" : id.c_str());
  const int status = run(camwia, camera);
  camwia.close(camera);
  return status;
}

}  // namespace

int RunWiaObjects(const std::string& id, const ObjectsRequest& request) {
  return WithOpenedCamera(id, [&](const Camwia& camwia, IWiaItemExtras* camera) {
    HandleInterrupts();
    switch (request.mode) {
      case ObjectsRequest::kList: return ListItems(camwia, camera);
      case ObjectsRequest::kDownload: return DownloadItems(camwia, camera, request);
      case ObjectsRequest::kTether: return TetherItems(camwia, camera, request);
      case ObjectsRequest::kNone: break;
    }
    return 0;
  });
}

int WithWiaCamera(const std::string& id, const std::function<int(void* device)>& run) {
  return WithOpenedCamera(id, [&](const Camwia&, IWiaItemExtras* camera) { return run(camera); });
}

#endif

}  // namespace camsdk_demo
