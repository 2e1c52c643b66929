/* A host that does not include camsdk.h, as a binding in another language is one: it
 * declares the records it needs itself, loads the simulated camera and NEXAL_ConfigAPI
 * with dlopen, reads the configuration list and releases it with the C library's free,
 * by name. The C library's heap must show the list's blocks while the host holds them
 * and be back where it was once they are freed: the SDK allocates them with that malloc
 * (a block from anywhere else would make free abort). Off Windows only; glibc's
 * per-thread cache counts cached blocks as in use, so the test runs with it off
 * (GLIBC_TUNABLES=glibc.malloc.tcache_count=0). */
#include <dlfcn.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The layouts the header documents: CamSession (80 bytes), TagEntryList (packed), TagEntry. */
typedef struct Session {
  void* device;
  uint8_t hostReserved[8];
  uint8_t *shortCommand, *shortResponse, *longCommand, *longResponse;
  uint32_t shortCommandSize, shortResponseSize;
  uint32_t lastCommandLength, lastResponseLength, longPairInUse, exchangeStarted;
  uint32_t longCommandSize, longResponseSize;
} Session;
typedef struct Entry {
  uint16_t tag, type;
  uint32_t count;
  void* value;
} Entry;
#pragma pack(push, 1)
typedef struct List {
  uint32_t count;
  Entry* entries;
} List;
#pragma pack(pop)

typedef int32_t (*ReadList)(Session*, List*);

static void* Open(const char* dir, const char* file) {
  char path[4096];
  void* library;
  snprintf(path, sizeof path, "%s/%s", dir, file);
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) printf("cannot load %s: %s\n", path, dlerror());
  return library;
}

/* One read, and the list released with free: values first, then the array. */
static int ReadAndFree(ReadList read, Session* session, size_t* heldBytes) {
  List list = {0, NULL};
  const size_t before = mallinfo2().uordblks;
  uint32_t i;
  const int32_t hr = read(session, &list);
  if (hr != 0 || list.count == 0) {
    printf("nxl_ConfigAPI: 0x%08X with %u entries\n", (unsigned)hr, list.count);
    return 0;
  }
  *heldBytes = mallinfo2().uordblks - before;
  for (i = 0; i < list.count; ++i) free(list.entries[i].value);
  free(list.entries);
  return mallinfo2().uordblks == before;
}

int main(int argc, char** argv) {
  void *sim, *sdk;
  void* (*create)(void);
  void* (*device)(void*);
  void (*destroy)(void*);
  ReadList read;
  Session session;
  void* camera;
  size_t held = 0;
  int ok;
  if (argc != 2) return 2;
  sim = Open(argv[1], "libcamsim.so");
  sdk = Open(argv[1], "libNEXAL_ConfigAPI.so");
  if (!sim || !sdk) return 1;
  *(void**)&create = dlsym(sim, "camsim_create");
  *(void**)&device = dlsym(sim, "camsim_device");
  *(void**)&destroy = dlsym(sim, "camsim_destroy");
  *(void**)&read = dlsym(sdk, "nxl_ConfigAPI");
  if (!create || !device || !destroy || !read) return 1;

  camera = create();
  memset(&session, 0, sizeof session);
  session.device = device(camera);
  session.shortCommandSize = 293;
  session.shortResponseSize = 287;
  session.longCommandSize = 38;
  session.longResponseSize = 65536;
  session.shortCommand = malloc(session.shortCommandSize);
  session.shortResponse = malloc(session.shortResponseSize);
  session.longCommand = malloc(session.longCommandSize);
  session.longResponse = malloc(session.longResponseSize);

  /* The first read warms up whatever the camera or the C library set up once. */
  (void)ReadAndFree(read, &session, &held);
  ok = ReadAndFree(read, &session, &held) && held > 0;
  printf("nxl_ConfigAPI's list: %zu bytes on the C library's heap, %s by free\n", held,
         ok ? "all released" : "NOT all released");

  free(session.shortCommand);
  free(session.shortResponse);
  free(session.longCommand);
  free(session.longResponse);
  destroy(camera);
  return ok ? 0 : 1;
}
