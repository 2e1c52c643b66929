// The platform's task allocator.
#include <cstdlib>

#include "core/platform.h"

namespace camsdk {

#if defined(_WIN32)
void* TaskAlloc(size_t size) { return CoTaskMemAlloc(size); }
void TaskFree(void* block) { CoTaskMemFree(block); }
#else
// malloc(0) may return null; a zero-byte block is still a block the caller frees.
void* TaskAlloc(size_t size) { return std::malloc(size != 0 ? size : 1); }
void TaskFree(void* block) { std::free(block); }
#endif

}  // namespace camsdk
