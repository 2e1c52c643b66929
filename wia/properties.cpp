// Property values, read only as the kinds they are documented to come in.
#include "wia/properties.h"

#include <cstring>

namespace camwia {

Properties::Properties(size_t count) : values_(count) {
  for (PROPVARIANT& v : values_) PropVariantInit(&v);
}

Properties::~Properties() { FreePropVariantArray(static_cast<ULONG>(values_.size()), values_.data()); }

HRESULT Properties::Read(IWiaPropertyStorage* storage, const PROPID* ids) {
  std::vector<PROPSPEC> specs(values_.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    specs[i].ulKind = PRSPEC_PROPID;
    specs[i].propid = ids[i];
  }
  const HRESULT hr = storage->ReadMultiple(static_cast<ULONG>(specs.size()), specs.data(), values_.data());
  // A failed read hands out nothing (COM's rule): what it left there is not ours to free.
  if (FAILED(hr))
    for (PROPVARIANT& v : values_) PropVariantInit(&v);
  return hr;
}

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

uint64_t Size(const PROPVARIANT& v) {
  switch (v.vt) {
    case VT_I4: return v.lVal > 0 ? static_cast<uint64_t>(v.lVal) : 0;
    case VT_UI4: return v.ulVal;
    case VT_I8: return v.hVal.QuadPart > 0 ? static_cast<uint64_t>(v.hVal.QuadPart) : 0;
    case VT_UI8: return v.uhVal.QuadPart;
    default: return 0;
  }
}

GUID Guid(const PROPVARIANT& v) {
  if (v.vt == VT_CLSID && v.puuid) return *v.puuid;
  return GUID{};
}

SYSTEMTIME Time(const PROPVARIANT& v) {
  SYSTEMTIME time = {};
  constexpr ULONG kFields = sizeof(SYSTEMTIME) / sizeof(WORD);
  if (v.vt != (VT_VECTOR | VT_UI2) || v.caui.cElems != kFields || !v.caui.pElems) return time;
  WORD* fields[kFields] = {&time.wYear,   &time.wMonth,  &time.wDayOfWeek, &time.wDay,
                           &time.wHour,   &time.wMinute, &time.wSecond,    &time.wMilliseconds};
  for (ULONG i = 0; i < kFields; ++i) *fields[i] = v.caui.pElems[i];
  return time;
}

}  // namespace camwia
