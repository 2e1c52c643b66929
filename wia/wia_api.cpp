// The platform's own device manager, allocator and strings.
#include "wia/wia_api.h"

namespace camwia {

HRESULT CreateDeviceManager(IWiaDevMgr** manager) {
  // The device manager is the WIA service's: a local server, never in-process.
  return CoCreateInstance(CLSID_WiaDevMgr, nullptr, CLSCTX_LOCAL_SERVER, IID_IWiaDevMgr,
                          reinterpret_cast<void**>(manager));
}

void* TaskAlloc(size_t size) { return CoTaskMemAlloc(size); }

BSTR AllocString(const wchar_t* text, size_t length) {
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

}  // namespace camwia
