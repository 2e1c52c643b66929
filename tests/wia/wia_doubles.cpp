// The doubles' behaviour, and the platform seam of the library linked to them.
#include "wia_doubles.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "wia/wia_api.h"

namespace wia_doubles {

Platform platform;

namespace {

std::atomic<bool> armed{false};
std::atomic<int64_t> allocationCalls{0};
std::atomic<int64_t> failAllocation{0};

// False when this allocation is the one to fail.
bool Allocation() {
  if (!armed) return true;
  return ++allocationCalls != failAllocation;
}

void SetText(PROPVARIANT& v, const std::wstring& text, bool lpwstr) {
  if (text.empty()) return;  // VT_EMPTY: the device has no such property
  if (lpwstr) {  // task memory, as FreePropVariantArray frees it
    v.vt = VT_LPWSTR;
    v.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.begin(), text.end(), v.pwszVal);
    v.pwszVal[text.size()] = L'\0';
    return;
  }
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

void ArmAllocations(int64_t failAt) {
  allocationCalls = 0;
  failAllocation = failAt;
  armed = true;
}

void DisarmAllocations() { armed = false; }

int64_t AllocationsCounted() { return allocationCalls; }

void FreeTaskBlock(void* block) {
  if (!block) return;
  --platform.taskBlocksLive;
  CoTaskMemFree(block);
}

HRESULT DeviceInfo::ReadMultiple(ULONG count, const PROPSPEC specs[], PROPVARIANT values[]) {
  if (FAILED(readResult)) return readResult;
  for (ULONG i = 0; i < count; ++i) {
    PropVariantInit(&values[i]);
    if (readResult == S_FALSE || specs[i].ulKind != PRSPEC_PROPID) continue;
    switch (specs[i].propid) {
      case WIA_DIP_DEV_ID: SetText(values[i], row.id, otherKinds); break;
      case WIA_DIP_DEV_NAME: SetText(values[i], row.name, otherKinds); break;
      case WIA_DIP_VEND_DESC: SetText(values[i], row.manufacturer, otherKinds); break;
      case WIA_DIP_DEV_DESC: SetText(values[i], row.description, otherKinds); break;
      case WIA_DIP_DEV_TYPE:
        if (otherKinds) {
          values[i].vt = VT_UI4;
          values[i].ulVal = row.type;
        } else {
          values[i].vt = VT_I4;
          values[i].lVal = static_cast<LONG>(row.type);
        }
        break;
      default: break;
    }
  }
  return readResult;
}

HRESULT Enumeration::Next(ULONG count, IWiaPropertyStorage** out, ULONG* fetched) {
  ++nextCalls;
  if (count != 1) return E_INVALIDARG;  // the library asks for one at a time
  if (position == manager_.failAt) return manager_.nextFailure;
  if (manager_.endless && position == manager_.devices.size()) position = 0;
  if (position == manager_.nullAt) {
    ++position;
    *out = nullptr;
    if (fetched) *fetched = 1;
    return S_OK;
  }
  if (position == manager_.devices.size()) {
    if (fetched) *fetched = 0;
    return S_FALSE;
  }
  DeviceInfo& info = manager_.devices[position++].info;
  info.AddRef();
  *out = &info;
  if (fetched) *fetched = 1;
  return S_OK;
}

Manager::Manager(const std::vector<DeviceRow>& rows) : devices(rows.size()) {
  for (size_t i = 0; i < rows.size(); ++i) devices[i].info.row = rows[i];
}

bool Manager::Balanced() const {
  bool balanced = refs == 1 && enumeration.refs == 1;
  for (const Device& d : devices)
    balanced = balanced && d.info.refs == 1 && d.root.refs == 1 && d.root.extras.refs == 1;
  return balanced;
}

HRESULT Manager::EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** out) {
  if (flags != WIA_DEVINFO_ENUM_LOCAL) return E_INVALIDARG;
  if (FAILED(enumResult)) return enumResult;
  enumeration.position = 0;
  enumeration.AddRef();
  *out = &enumeration;
  return S_OK;
}

HRESULT Manager::CreateDevice(BSTR id, IWiaItem** root) {
  created.emplace_back(id, SysStringLen(id));
  if (FAILED(createResult)) return createResult;
  for (Device& d : devices) {
    if (d.info.row.id == created.back()) {
      d.root.AddRef();
      *root = &d.root;
      return S_OK;
    }
  }
  return WIA_S_NO_DEVICE_AVAILABLE;
}

}  // namespace wia_doubles

// The library's platform (wia/wia_api.h), as the tests set it.
namespace camwia {

using wia_doubles::platform;

HRESULT CreateDeviceManager(IWiaDevMgr** manager) {
  if (FAILED(platform.managerResult)) return platform.managerResult;
  ++platform.managersCreated;
  platform.manager->AddRef();
  *manager = platform.manager;
  return S_OK;
}

void* TaskAlloc(size_t size) {
  if (!wia_doubles::Allocation()) return nullptr;
  void* block = CoTaskMemAlloc(size);
  if (block) ++platform.taskBlocksLive;
  return block;
}

BSTR AllocString(const wchar_t* text, size_t length) {
  return wia_doubles::Allocation() ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr;
}

}  // namespace camwia

// Every allocation of the library's containers (and of the tests: armed only around the
// library's own calls).
void* operator new(size_t size) {
  if (!wia_doubles::Allocation()) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
