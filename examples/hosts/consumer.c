/* The smallest complete host, in C: it loads two of the SDK's libraries at run time by
 * file name and calls them against the simulated camera: a write on the short pair, a
 * read on the long pair whose list it frees, and a refusal. */
#include <string.h>

#include "example_host.h"

static int failures = 0;

static void Expect(const char* what, int ok) {
  printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

int main(void) {
  PFN_nxl_SnapCommand snap = LOAD(SnapCommand);
  PFN_nxl_ConfigAPI config = LOAD(ConfigAPI);
  ExampleSession s;
  const uint16_t value = 0x0102;
  TagEntryList list = {0, NULL};
  int model = 0;
  uint32_t i;
  if (!snap || !config || !OpenExampleSession(&s)) return 1;

  Expect("nxl_SnapCommand -> S_OK", snap(&s.session, &value) == S_OK);
  Expect("the camera holds the snap value", camsim_snap_value(s.camera) == value);
  Expect("the command went on the short pair, 42 bytes",
         s.session.longPairInUse == 0 && s.session.lastCommandLength == 42);

  Expect("nxl_ConfigAPI -> S_OK", config(&s.session, &list) == S_OK);
  for (i = 0; i < list.count; ++i) {
    const TagEntry* e = &list.entries[i];
    if (e->tag == 0x0100 && e->type == CAM_TAG_ASCII && e->count == 9)
      model = memcmp(e->value, "SIMCAM-1", 9) == 0;
  }
  Expect("the configuration list names the camera's model", list.count > 0 && model);
  for (i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);

  camsim_fault_response_code(s.camera, 0x2019);
  Expect("a busy camera: CAM_DEVICE_RESULT(0x2019), \"Device Busy\"",
         snap(&s.session, &value) == CAM_DEVICE_RESULT(0x2019) &&
             strcmp(CamResultName(CAM_DEVICE_RESULT(0x2019)), "Device Busy") == 0);
  camsim_clear_faults(s.camera);
  Expect("three exchanges", camsim_exchanges(s.camera) == 3);

  CloseExampleSession(&s);
  printf("consumer: %s\n", failures == 0 ? "every call as documented" : "FAILED");
  return failures == 0 ? 0 : 1;
}
