#include "core/platform.h"

namespace camsdk {

// The device is reached through the escape interface's layout declared in camsdk.h: the
// object's first member points at a table of methods, and Escape is the fifth, after
// QueryInterface, AddRef, Release and GetExtendedErrorInfo. x86-64 has a single calling
// convention, so this is the COM interface on Windows and any host's object elsewhere.
HRESULT CallEscape(void* device, uint32_t code, uint8_t* in, uint32_t inSize, uint8_t* out,
                   uint32_t outSize, uint32_t* actual) {
  auto* object = static_cast<CamEscapeDevice*>(device);
  return object->lpVtbl->Escape(object, code, in, inSize, out, outSize, actual);
}

}  // namespace camsdk
