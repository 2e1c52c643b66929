/* A host of the installed package, in C. It is built against the package alone (the
 * header and the simulated camera, found through find_package(camsdk) or pkg-config),
 * loads two of the SDK's libraries at run time by file name, and calls them against the
 * simulated camera: a write on the short pair, a read on the long pair whose list it
 * frees, and a refusal. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "camsdk.h"
#include "camsim.h"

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

typedef void (*Function)(void);

/* The function `symbol` of library `name`, loaded by its file name; null when either is
 * missing. The library stays loaded until the program ends. */
static Function Load(const char* name, const char* symbol) {
  char path[1024];
  Function f = NULL;
#if defined(_WIN32)
  snprintf(path, sizeof path, "%s%s.dll", CAMSDK_LIBRARY_DIR, name);
  HMODULE library = LoadLibraryA(path);
  if (library) f = (Function)(void (*)(void))GetProcAddress(library, symbol);
#else
  snprintf(path, sizeof path, "%slib%s.so", CAMSDK_LIBRARY_DIR, name);
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library) f = (Function)dlsym(library, symbol);
#endif
  if (!f) printf("cannot load %s from %s\n", symbol, path);
  return f;
}

static int failures = 0;

static void Expect(const char* what, int ok) {
  printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

int main(void) {
  CamSim* camera = camsim_create();
  PFN_nxl_SnapCommand snap = (PFN_nxl_SnapCommand)Load("NEXAL_SnapCommand", "nxl_SnapCommand");
  PFN_nxl_ConfigAPI config = (PFN_nxl_ConfigAPI)Load("NEXAL_ConfigAPI", "nxl_ConfigAPI");
  if (!camera || !snap || !config) return 1;

  /* The session: the device and two buffer pairs of the sizes the header asks for. */
  CamSession session;
  memset(&session, 0, sizeof session);
  session.device = camsim_device(camera);
  session.shortCommandSize = 293;
  session.shortResponseSize = 287;
  session.longCommandSize = 38;
  session.longResponseSize = 64 * 1024;
  session.shortCommand = malloc(session.shortCommandSize);
  session.shortResponse = malloc(session.shortResponseSize);
  session.longCommand = malloc(session.longCommandSize);
  session.longResponse = malloc(session.longResponseSize);
  if (!session.shortCommand || !session.shortResponse || !session.longCommand ||
      !session.longResponse)
    return 1;

  const uint16_t value = 0x0102;
  Expect("nxl_SnapCommand -> S_OK", snap(&session, &value) == S_OK);
  Expect("the camera holds the snap value", camsim_snap_value(camera) == value);
  Expect("the command went on the short pair, 42 bytes",
         session.longPairInUse == 0 && session.lastCommandLength == 42);

  TagEntryList list = {0, NULL};
  Expect("nxl_ConfigAPI -> S_OK", config(&session, &list) == S_OK);
  int model = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry* e = &list.entries[i];
    if (e->tag == 0x0100 && e->type == CAM_TAG_ASCII && e->count == 9)
      model = memcmp(e->value, "SIMCAM-1", 9) == 0;
  }
  Expect("the configuration list names the camera's model", list.count > 0 && model);
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);

  camsim_fault_response_code(camera, 0x2019);
  Expect("a busy camera: CAM_DEVICE_RESULT(0x2019)",
         snap(&session, &value) == CAM_DEVICE_RESULT(0x2019));
  camsim_clear_faults(camera);
  Expect("three exchanges", camsim_exchanges(camera) == 3);

  free(session.shortCommand);
  free(session.shortResponse);
  free(session.longCommand);
  free(session.longResponse);
  camsim_destroy(camera);
  printf("consumer: %s\n", failures == 0 ? "every call as documented" : "FAILED");
  return failures == 0 ? 0 : 1;
}
