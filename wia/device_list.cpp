// Walking the device manager's enumeration: one property read a device.
#include "wia/device_list.h"

#include <iterator>

#include "camwia.h"
#include "wia/com.h"
#include "wia/properties.h"

namespace camwia {
namespace {

// The properties read from each device, in this order.
constexpr PROPID kProperties[] = {WIA_DIP_DEV_ID, WIA_DIP_DEV_NAME, WIA_DIP_VEND_DESC,
                                  WIA_DIP_DEV_DESC, WIA_DIP_DEV_TYPE};

HRESULT ReadDevice(IWiaPropertyStorage* storage, DeviceInfo& device) {
  Properties values(std::size(kProperties));
  const HRESULT hr = values.Read(storage, kProperties);
  if (FAILED(hr)) return hr;
  device.id = Text(values[0]);
  device.name = Text(values[1]);
  device.manufacturer = Text(values[2]);
  device.description = Text(values[3]);
  device.type = Number(values[4]);
  return S_OK;
}

}  // namespace

HRESULT ReadDevices(IWiaDevMgr* manager, bool all, size_t limit,
                    std::vector<DeviceInfo>& devices, uint32_t& step) {
  Ref<IEnumWIA_DEV_INFO> enumeration;
  HRESULT hr = manager->EnumDeviceInfo(WIA_DEVINFO_ENUM_LOCAL, enumeration.Put());
  if (FAILED(hr)) {
    enumeration.Detach();
    step = CAMWIA_STEP_ENUMERATE;
    return hr;
  }
  size_t kept = 0;
  for (size_t read = 0; read < kMaxDevices && kept < limit; ++read) {
    Ref<IWiaPropertyStorage> storage;
    hr = NextOf(enumeration.get(), storage);
    if (hr == S_FALSE) break;  // the end
    if (FAILED(hr)) {  // E_POINTER: one device reported, none handed out
      step = CAMWIA_STEP_ENUMERATE;
      return hr;
    }
    DeviceInfo device;
    hr = ReadDevice(storage.get(), device);
    if (FAILED(hr)) {
      step = CAMWIA_STEP_PROPERTIES;
      return hr;
    }
    if (device.id.empty()) continue;
    if (!all && CAMWIA_DEVICE_TYPE(device.type) != CAMWIA_TYPE_CAMERA) continue;
    devices.push_back(std::move(device));
    ++kept;
  }
  return S_OK;
}

}  // namespace camwia
