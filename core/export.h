// Marks a deliverable's one exported function. On Linux the version script makes it the
// library's only dynamic symbol; on Windows the module definition file names the export.
#pragma once

#if defined(_WIN32)
#define CAMSDK_EXPORT extern "C"
#else
#define CAMSDK_EXPORT extern "C" __attribute__((visibility("default")))
#endif
