// What the library takes from the platform, in one place. camwia.dll links the real
// ones (wia_api.cpp); the tests link doubles in their place (tests/wia/), so that a
// device manager of their own stands in for WIA's.
#pragma once

#include <windows.h>
#include <wia.h>

#include <cstddef>
#include <string>

namespace camwia {

// The WIA device manager: CoCreateInstance(CLSID_WiaDevMgr), with one reference.
HRESULT CreateDeviceManager(IWiaDevMgr** manager);

// The task allocator whose blocks the host frees with CoTaskMemFree.
void* TaskAlloc(size_t size);

// A BSTR copy of the `length` characters at `text`, NULs included (SysAllocStringLen;
// freed with SysFreeString), or null.
BSTR AllocString(const wchar_t* text, size_t length);

// A BSTR freed at the end of its scope: the whole of `from`, NULs included (null when it
// could not be allocated).
struct String {
  BSTR text;
  explicit String(const std::wstring& from) : text(AllocString(from.data(), from.size())) {}
  ~String() { SysFreeString(text); }
  String(const String&) = delete;
  String& operator=(const String&) = delete;
};

}  // namespace camwia
