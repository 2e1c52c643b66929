// Marks a deliverable's one exported function. On Linux the version script makes it the
// library's only dynamic symbol; on Windows the module definition file names the export,
// and dllexport tells the compiler so: without it, link-time optimisation drops the
// function, which the objects declare hidden (bench/lto-repro/run.sh).
#pragma once

#if defined(_WIN32)
#define CAMSDK_EXPORT extern "C" __declspec(dllexport)
#else
#define CAMSDK_EXPORT extern "C" __attribute__((visibility("default")))
#endif
