// Reading WIA properties: one ReadMultiple of the properties asked for, its values freed
// when they go out of scope, and each value read as the kinds a property may come in.
#pragma once

#include <windows.h>
#include <wia.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace camwia {

// The values of one ReadMultiple, in the order of the IDs asked for.
class Properties {
 public:
  explicit Properties(size_t count);
  ~Properties();
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;

  // ReadMultiple's own result: S_OK, S_FALSE (none of them exists: every value VT_EMPTY)
  // or its failure (every value VT_EMPTY).
  HRESULT Read(IWiaPropertyStorage* storage, const PROPID* ids);
  const PROPVARIANT& operator[](size_t i) const { return values_[i]; }

 private:
  std::vector<PROPVARIANT> values_;
};

// A text (VT_BSTR whole, NULs included, or VT_LPWSTR); "" for any other kind.
std::wstring Text(const PROPVARIANT& v);
// A 32-bit number (VT_I4, VT_UI4); 0 for any other kind.
uint32_t Number(const PROPVARIANT& v);
// A size (VT_I4, VT_UI4, VT_I8, VT_UI8; a negative one is 0); 0 for any other kind.
uint64_t Size(const PROPVARIANT& v);
// A GUID (VT_CLSID); all zero for any other kind.
GUID Guid(const PROPVARIANT& v);
// A SYSTEMTIME (VT_VECTOR | VT_UI2 of eight elements, WIA_IPA_ITEM_TIME's kind); all
// zero for any other kind or count.
SYSTEMTIME Time(const PROPVARIANT& v);

}  // namespace camwia
