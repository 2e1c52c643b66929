// What both kinds of floor share: the export mark, the device call, the task allocator.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "camsdk.h"
#include "floors.h"

#if defined(_WIN32)
#define FLOOR_EXPORT extern "C"  // exported by the module definition file, as the SDK
#else
#define FLOOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace camsdk_floors {

inline constexpr uint32_t kCommandHeader = 38;
inline constexpr uint32_t kResponseHeader = 30;

// The one device call, as the SDK makes it: the escape, the fifth slot of the table.
inline HRESULT CallDevice(CamSession* s, uint8_t* in, uint32_t inSize, uint8_t* out,
                          uint32_t outSize, uint32_t* actual) {
  auto* device = static_cast<CamEscapeDevice*>(s->device);
  return device->lpVtbl->Escape(device, 0x100, in, inSize, out, outSize, actual);
}

// The task allocator, as the SDK calls it: never a zero-byte request off Windows.
#if defined(_WIN32)
inline void* TaskAlloc(size_t size) { return CoTaskMemAlloc(size); }
inline void TaskFree(void* block) { CoTaskMemFree(block); }
#else
inline void* TaskAlloc(size_t size) { return std::malloc(size != 0 ? size : 1); }
inline void TaskFree(void* block) { std::free(block); }
#endif

}  // namespace camsdk_floors
