// camwia_open_device and camwia_close_device: from a device ID (or the first camera) to
// the root item's IWiaItemExtras.
#include "camwia.h"
#include "wia/com.h"
#include "wia/device_list.h"
#include "wia/wia_api.h"

namespace camwia {
namespace {

HRESULT Open(const wchar_t* deviceId, IWiaItemExtras** deviceOut, uint32_t& step) {
  if (!deviceOut || (deviceId && *deviceId == L'\0')) return E_INVALIDARG;
  Apartment apartment;
  HRESULT hr = apartment.Enter(false);
  if (FAILED(hr)) {
    step = CAMWIA_STEP_COM;
    return hr;
  }
  Ref<IWiaDevMgr> manager;
  if (FAILED(CreateDeviceManager(manager.Put()))) {
    manager.Detach();
    step = CAMWIA_STEP_MANAGER;
    return CAMWIA_E_NO_WIA;
  }

  // No ID: the first camera the device manager enumerates, by its whole ID (should it
  // hold a NUL); it reads no further.
  std::wstring wanted;
  if (deviceId) {
    wanted = deviceId;
  } else {
    std::vector<DeviceInfo> first;
    hr = ReadDevices(manager.get(), false, 1, first, step);
    if (FAILED(hr)) return hr;
    if (first.empty()) {
      step = CAMWIA_STEP_ENUMERATE;
      return CAMWIA_E_NO_CAMERA;
    }
    wanted = std::move(first.front().id);
  }

  const String id(wanted);
  if (!id.text) return E_OUTOFMEMORY;
  Ref<IWiaItem> root;
  hr = manager->CreateDevice(id.text, root.Put());
  if (FAILED(hr)) {
    root.Detach();
    step = CAMWIA_STEP_CREATE_DEVICE;
    return hr;
  }
  Ref<IWiaItemExtras> extras;
  if (FAILED(Query(root.get(), IID_IWiaItemExtras, extras))) {
    step = CAMWIA_STEP_EXTRAS;
    return CAMWIA_E_NO_EXTRAS;
  }
  *deviceOut = extras.Detach();
  return S_OK;
}

}  // namespace
}  // namespace camwia

extern "C" HRESULT camwia_open_device(const wchar_t* deviceId, IWiaItemExtras** deviceOut,
                                      uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    return camwia::Open(deviceId, deviceOut, step);
  });
}

extern "C" void camwia_close_device(IWiaItemExtras* device) {
  if (device) device->Release();
}
