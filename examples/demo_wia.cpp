// A real camera on Windows, found through WIA with camwia.dll (wia/camwia.h):
// --list-devices prints the cameras WIA finds; --device wia[:ID] opens one (the first
// when no ID is given) and the demo runs its operations on it. Elsewhere both say that
// WIA exists only on Windows.
#include "demo_host.h"
#include "demo_text.h"

#if defined(_WIN32)
#include <objbase.h>
#include <wia.h>

#include "camwia.h"
#endif

namespace camsdk_demo {

bool ParseWiaDevice(const std::string& text, std::string& id) {
  if (text == "wia") {
    id.clear();
    return true;
  }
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
  for (const auto& n : kNames)
    if (n.code == hr) return std::string(text) + " (" + n.name + ")";
  return text;
}

// What a failure of camwia means, in one line, and the demo's exit status for it.
int ReportWiaFailure(HRESULT hr, uint32_t step) {
  const std::string result = WiaResultName(hr);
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
  bool Loaded() const {
    if (list && open && close) return true;
    std::printf("demo: cannot load camwia.dll: %s\n", library.error().c_str());
    return false;
  }
};

// The host's COM for the demo's main thread: a single-threaded apartment, as a window
// application has.
struct ComApartment {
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

int WithWiaCamera(const std::string& id, const std::function<int(void* device)>& run) {
  const ComApartment com;
  const Camwia camwia;
  if (!camwia.Loaded()) return kExitCannotReach;
  const std::wstring wideId = Wide(id);
  IWiaItemExtras* camera = nullptr;
  uint32_t step = 0;
  const HRESULT hr = camwia.open(id.empty() ? nullptr : wideId.c_str(), &camera, &step);
  if (FAILED(hr)) return ReportWiaFailure(hr, step);
  std::printf("demo: WIA camera %s opened\n\n", id.empty() ? "(the first found)" : id.c_str());
  const int status = run(camera);
  camwia.close(camera);
  return status;
}

#endif

}  // namespace camsdk_demo
