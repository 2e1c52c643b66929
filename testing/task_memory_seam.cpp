// Test builds link this in place of task_memory.cpp: every task allocation goes through
// the test allocator library, which can fail any chosen allocation and counts what is
// still held.
#include "core/platform.h"
#include "testing/test_allocator.h"

namespace camsdk {

void* TaskAlloc(size_t size) { return camsdk_test_alloc(size); }
void TaskFree(void* block) { camsdk_test_free(block); }

}  // namespace camsdk
