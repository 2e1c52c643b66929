// The two platform facilities the SDK uses: the PTP vendor escape on the session's
// device, and the task allocator whose blocks a caller frees with CoTaskMemFree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "camsdk.h"

namespace camsdk {

inline constexpr uint32_t kEscapePtpVendorCommand = CAM_ESCAPE_PTP_VENDOR_COMMAND;

// Calls Escape, the fifth slot of the device's interface table.
HRESULT CallEscape(void* device, uint32_t code, uint8_t* in, uint32_t inSize, uint8_t* out,
                   uint32_t outSize, uint32_t* actual);

// The task allocator: CoTaskMemAlloc/CoTaskMemFree on Windows, malloc/free elsewhere.
// Linked in from one of two objects: the platform's (task_memory.cpp) or, in the
// libraries' test builds, one that forwards to the test allocator
// (testing/task_memory_seam.cpp).
void* TaskAlloc(size_t size);
void TaskFree(void* block);

// Frees task memory; for std::unique_ptr over task-allocated blocks.
struct TaskFreeDeleter {
  void operator()(void* block) const { TaskFree(block); }
};
using TaskBlock = std::unique_ptr<uint8_t, TaskFreeDeleter>;

}  // namespace camsdk
