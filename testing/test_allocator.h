/* The test allocator: the task allocator of the test builds of every library (the
 * libraries named <Name>_seam). Blocks come from the platform's task allocator, so a
 * caller may also free them with CoTaskMemFree, but only blocks freed through
 * camsdk_test_free count as released. */
#ifndef CAMSDK_TEST_ALLOCATOR_H
#define CAMSDK_TEST_ALLOCATOR_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(CAMSDK_TEST_ALLOCATOR_BUILD)
#define CAMSDK_TEST_ALLOCATOR_API __declspec(dllexport)
#else
#define CAMSDK_TEST_ALLOCATOR_API __declspec(dllimport)
#endif
#else
#define CAMSDK_TEST_ALLOCATOR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

CAMSDK_TEST_ALLOCATOR_API void* camsdk_test_alloc(size_t size);
CAMSDK_TEST_ALLOCATOR_API void camsdk_test_free(void* block);

/* Starts counting afresh; the failAt-th allocation from now (1 for the next) returns
 * null, 0 fails none. */
CAMSDK_TEST_ALLOCATOR_API void camsdk_test_alloc_reset(int64_t failAt);
/* Allocations attempted since the reset, the failed one included. */
CAMSDK_TEST_ALLOCATOR_API int64_t camsdk_test_alloc_calls(void);
/* Bytes asked for since the reset, by the calls that succeeded: what the calls since then
 * allocated in all, and so at least their peak. */
CAMSDK_TEST_ALLOCATOR_API int64_t camsdk_test_alloc_bytes(void);
/* Blocks allocated and not yet freed through camsdk_test_free. */
CAMSDK_TEST_ALLOCATOR_API int64_t camsdk_test_alloc_live(void);

#ifdef __cplusplus
}
#endif

#endif
