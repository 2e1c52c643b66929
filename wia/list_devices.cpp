// camwia_list_devices: the devices read, copied into one block of task memory.
#include "camwia.h"
#include "wia/com.h"
#include "wia/device_list.h"
#include "wia/wia_api.h"

namespace camwia {
namespace {

HRESULT List(uint32_t flags, CamWiaDevice** devicesOut, uint32_t* countOut, uint32_t& step) {
  if (!devicesOut || !countOut || (flags & ~CAMWIA_LIST_ALL) != 0) return E_INVALIDARG;
  // Declared before the manager so that it is destroyed after it: the manager's Release must run
  // before CoUninitialize.
  Apartment apartment;
  HRESULT hr = apartment.Enter(true);
  if (FAILED(hr)) {
    step = CAMWIA_STEP_COM;
    return hr;
  }
  std::vector<DeviceInfo> devices;
  {
    Ref<IWiaDevMgr> manager;
    if (FAILED(CreateDeviceManager(manager.Put()))) {
      manager.Detach();
      step = CAMWIA_STEP_MANAGER;
      return CAMWIA_E_NO_WIA;
    }
    // The limit equals ReadDevices' own cap on reads, so here it never ends the walk sooner.
    hr = ReadDevices(manager.get(), (flags & CAMWIA_LIST_ALL) != 0, kMaxDevices, devices, step);
    if (FAILED(hr)) return hr;
  }
  if (devices.empty()) {
    *devicesOut = nullptr;
    *countOut = 0;
    return S_OK;
  }

  // The records first, then every text they point at.
  size_t size = devices.size() * sizeof(CamWiaDevice);
  // For example, one device with ID "A" and three empty texts adds 2 + 1 + 1 + 1 = 5 characters,
  // 10 bytes, to its record.
  for (const DeviceInfo& d : devices)
    size += (Chars(d.id) + Chars(d.name) + Chars(d.manufacturer) + Chars(d.description)) *
            sizeof(wchar_t);
  void* block = TaskAlloc(size);
  if (!block) return E_OUTOFMEMORY;
  auto* records = static_cast<CamWiaDevice*>(block);
  // Records need the stricter alignment, so they lead; the texts can start right after the last
  // one without padding.
  auto* cursor = reinterpret_cast<wchar_t*>(records + devices.size());
  for (size_t i = 0; i < devices.size(); ++i) {
    records[i].id = Place(devices[i].id, cursor);
    records[i].name = Place(devices[i].name, cursor);
    records[i].manufacturer = Place(devices[i].manufacturer, cursor);
    records[i].description = Place(devices[i].description, cursor);
    records[i].type = devices[i].type;
    records[i].reserved = 0;
  }
  *devicesOut = records;
  *countOut = static_cast<uint32_t>(devices.size());
  return S_OK;
}

}  // namespace
}  // namespace camwia

extern "C" HRESULT camwia_list_devices(uint32_t flags, CamWiaDevice** devicesOut,
                                       uint32_t* countOut, uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    return camwia::List(flags, devicesOut, countOut, step);
  });
}
