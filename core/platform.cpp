#include "platform.h"

namespace camsdk {
namespace {

// Our own declaration of the interface's layout: the object's first member points at a
// table of methods, and Escape is the fifth, after QueryInterface, AddRef, Release and
// GetExtendedErrorInfo. x86-64 has a single calling convention, so this matches the COM
// declaration on Windows and any host's table elsewhere.
struct EscapeInterface;
using EscapeMethod = HRESULT (*)(EscapeInterface* self, uint32_t code, uint8_t* in,
                                 uint32_t inSize, uint8_t* out, uint32_t outSize,
                                 uint32_t* actual);
struct EscapeTable {
  void* queryInterface;
  void* addRef;
  void* release;
  void* getExtendedErrorInfo;
  EscapeMethod escape;
};
struct EscapeInterface {
  const EscapeTable* table;
};

}  // namespace

HRESULT CallEscape(void* device, uint32_t code, uint8_t* in, uint32_t inSize, uint8_t* out,
                   uint32_t outSize, uint32_t* actual) {
  auto* object = static_cast<EscapeInterface*>(device);
  return object->table->escape(object, code, in, inSize, out, outSize, actual);
}

}  // namespace camsdk
