// CAMSDK_BENCH_NOT_COUNTED(statement): runs the statement with callgrind's collection off,
// for a device double's own work (its copy of the answer), which no side is charged for.
// Outside callgrind, and where valgrind's header is missing (the Windows build), it only
// runs the statement.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CAMSDK_BENCH_NOT_COUNTED(...) \
  do {                                \
    CALLGRIND_TOGGLE_COLLECT;         \
    __VA_ARGS__;                      \
    CALLGRIND_TOGGLE_COLLECT;         \
  } while (0)
#else
#define CAMSDK_BENCH_NOT_COUNTED(...) \
  do {                                \
    __VA_ARGS__;                      \
  } while (0)
#endif
