// Walking the device manager's enumeration: one property read a device.
#include "device_list.h"

#include <iterator>

#include "camwia.h"
#include "com.h"

namespace camwia {
namespace {

// The properties read from each device, in this order.
constexpr PROPID kProperties[] = {WIA_DIP_DEV_ID, WIA_DIP_DEV_NAME, WIA_DIP_VEND_DESC,
                                  WIA_DIP_DEV_DESC, WIA_DIP_DEV_TYPE};
constexpr size_t kCount = std::size(kProperties);

std::wstring Text(const PROPVARIANT& v) {
  if (v.vt == VT_BSTR && v.bstrVal) return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
  if (v.vt == VT_LPWSTR && v.pwszVal) return v.pwszVal;
  return std::wstring();
}

uint32_t Number(const PROPVARIANT& v) {
  if (v.vt == VT_I4) return static_cast<uint32_t>(v.lVal);
  if (v.vt == VT_UI4) return v.ulVal;
  return 0;
}

// The values a ReadMultiple filled, cleared when they go out of scope.
struct Values {
  PROPVARIANT v[kCount];
  Values() {
    for (PROPVARIANT& p : v) PropVariantInit(&p);
  }
  ~Values() { FreePropVariantArray(kCount, v); }
  Values(const Values&) = delete;
  Values& operator=(const Values&) = delete;
};

HRESULT ReadDevice(IWiaPropertyStorage* storage, DeviceInfo& device) {
  PROPSPEC specs[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    specs[i].ulKind = PRSPEC_PROPID;
    specs[i].propid = kProperties[i];
  }
  Values values;
  const HRESULT hr = storage->ReadMultiple(kCount, specs, values.v);
  if (FAILED(hr)) return hr;
  device.id = Text(values.v[0]);
  device.name = Text(values.v[1]);
  device.manufacturer = Text(values.v[2]);
  device.description = Text(values.v[3]);
  device.type = Number(values.v[4]);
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
    ULONG fetched = 0;
    hr = enumeration->Next(1, storage.Put(), &fetched);
    if (FAILED(hr)) {
      // A failed call hands out nothing (COM's rule); whatever it left there is not ours.
      storage.Detach();
      step = CAMWIA_STEP_ENUMERATE;
      return hr;
    }
    if (fetched == 0) break;  // S_FALSE: the end
    if (!storage) {  // one device reported, none handed out: a broken enumeration
      step = CAMWIA_STEP_ENUMERATE;
      return E_POINTER;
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
