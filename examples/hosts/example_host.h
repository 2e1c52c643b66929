/* What every example host does the same way: load one of the SDK's libraries at run
 * time and find its function; make a session over the simulated camera with buffers of
 * the sizes the header names; report a call's result by the header's names. */
#ifndef CAMSDK_EXAMPLE_HOST_H
#define CAMSDK_EXAMPLE_HOST_H

#include <stdio.h>
#include <stdlib.h>

#include "camsdk.h"
#include "camsim.h"
#include "camsim_server.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

/* Where the libraries are: a directory with its trailing separator, or "" for the
 * places the platform looks in (on Windows, first the program's own directory). */
#ifndef CAMSDK_LIBRARY_DIR
#define CAMSDK_LIBRARY_DIR ""
#endif

typedef void (*ExampleFunction)(void);

/* The function `symbol` of library `name` (NEXAL_SnapCommand.dll, libNEXAL_SnapCommand.so),
 * loaded by its file name; null when either is missing. The library stays loaded until
 * the program ends. */
static inline ExampleFunction LoadFunction(const char* name, const char* symbol) {
  char path[1024];
  ExampleFunction f = NULL;
#if defined(_WIN32)
  HMODULE library;
  snprintf(path, sizeof path, "%s%s.dll", CAMSDK_LIBRARY_DIR, name);
  library = LoadLibraryA(path);
  if (library) f = (ExampleFunction)(void (*)(void))GetProcAddress(library, symbol);
#else
  void* library;
  snprintf(path, sizeof path, "%slib%s.so", CAMSDK_LIBRARY_DIR, name);
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library) f = (ExampleFunction)dlsym(library, symbol);
#endif
  if (!f) printf("cannot load %s from %s\n", symbol, path);
  return f;
}

/* LOAD(Op): nxl_<Op> from NEXAL_<Op>, as its PFN_nxl_<Op> type. */
#define LOAD(Op) ((PFN_nxl_##Op)LoadFunction("NEXAL_" #Op, "nxl_" #Op))

/* A session over the simulated camera, with buffers it owns. */
typedef struct ExampleSession {
  CamSession session;
  CamSim* camera;
  uint8_t* buffers[4];
} ExampleSession;

/* A session over `device` (a transport's, a WIA camera's; camera stays null): the
 * smallest short pair the SDK accepts, the smallest long command buffer, and a long
 * response buffer of 64 KiB, more than any answer of the simulated camera (an answer
 * longer than the buffer comes back as E_CAM_INSUFFICIENT_BUFFER). Returns 0 when memory
 * runs out. */
static inline int OpenDeviceSession(ExampleSession* s, void* device) {
  const uint32_t sizes[4] = {CAM_SHORT_COMMAND_MIN_SIZE, CAM_SHORT_RESPONSE_MIN_SIZE,
                             CAM_LONG_COMMAND_MIN_SIZE, 64 * 1024};
  int i;
  s->camera = NULL;
  for (i = 0; i < 4; ++i) s->buffers[i] = (uint8_t*)malloc(sizes[i]);
  CamSessionInit(&s->session, device, s->buffers[0], sizes[0], s->buffers[1], sizes[1],
                 s->buffers[2], sizes[2], s->buffers[3], sizes[3]);
  return s->buffers[0] && s->buffers[1] && s->buffers[2] && s->buffers[3];
}

/* A new simulated camera served over PTP/IP on 127.0.0.1, at a free port, for an example
 * that reaches its camera through the PTP/IP transport: "127.0.0.1:PORT" goes into
 * `address`. Returns 0, having said why and left both null, when it cannot serve. */
static inline int ServeSimulatedCamera(CamSim** camera, CamSimServer** server, char* address,
                                       size_t size) {
  *camera = camsim_create();
  *server = *camera ? camsim_listen(*camera, "127.0.0.1", 0) : NULL;
  if (!*server) {
    printf("cannot serve the simulated camera on 127.0.0.1\n");
    camsim_destroy(*camera);
    *camera = NULL;
    return 0;
  }
  snprintf(address, size, "127.0.0.1:%u", camsim_server_port(*server));
  return 1;
}

/* A session as above over a new simulated camera. Returns 0 when memory runs out. */
static inline int OpenExampleSession(ExampleSession* s) {
  CamSim* camera = camsim_create();
  const int opened = OpenDeviceSession(s, camsim_device(camera));
  s->camera = camera;
  return camera && opened;
}

/* Frees the buffers, and the simulated camera when the session made one. */
static inline void CloseExampleSession(ExampleSession* s) {
  int i;
  for (i = 0; i < 4; ++i) free(s->buffers[i]);
  camsim_destroy(s->camera);
}

/* Prints "<call> -> <result name> (0x........)"; returns 1 for S_OK. Only S_OK means the
 * records were filled: S_FALSE is a success code too, but nothing was decoded. */
static inline int Report(const char* call, HRESULT hr) {
  printf("%s -> %s (0x%08X)\n", call, CamResultName(hr), (unsigned)hr);
  return hr == S_OK;
}

#endif /* CAMSDK_EXAMPLE_HOST_H */
