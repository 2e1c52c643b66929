/*
 * Hands out blocks from the platform's allocator and counts them in atomics shared by all callers,
 * failing the one call whose number was chosen at the last reset.
 */
#include "testing/test_allocator.h"

#include <atomic>
#include <cstdlib>

#if defined(_WIN32)
#include <objbase.h>
#endif

namespace {
std::atomic<int64_t> calls{0};
std::atomic<int64_t> failAt{0};
std::atomic<int64_t> live{0};
std::atomic<int64_t> bytes{0};
}  // namespace

extern "C" void* camsdk_test_alloc(size_t size) {
  const int64_t call = ++calls;
  if (call == failAt.load()) return nullptr;
#if defined(_WIN32)
  void* block = CoTaskMemAlloc(size);
#else
  // malloc(0) may return null, which callers would take for a failed allocation.
  void* block = std::malloc(size != 0 ? size : 1);
#endif
  if (block) {
    ++live;
    bytes += static_cast<int64_t>(size);
  }
  return block;
}

extern "C" void camsdk_test_free(void* block) {
  if (!block) return;
  --live;
#if defined(_WIN32)
  CoTaskMemFree(block);
#else
  std::free(block);
#endif
}

extern "C" void camsdk_test_alloc_reset(int64_t failAtCall) {
  // live is left alone: blocks from before the reset may still be freed, which would take it below
  // zero.
  calls = 0;
  bytes = 0;
  failAt = failAtCall;
}

extern "C" int64_t camsdk_test_alloc_calls(void) { return calls.load(); }
extern "C" int64_t camsdk_test_alloc_bytes(void) { return bytes.load(); }
extern "C" int64_t camsdk_test_alloc_live(void) { return live.load(); }
