/* Settings groups: write groups 1, 2 and 4 and read group 1 back, against the
 * simulated camera. A group's mask says which fields travel; a field keeps its place in
 * the record whether or not its bit is set. */
#include <string.h>

#include "example_host.h"

int main(void) {
  PFN_nxl_SetCamDataGrp1 setGroup1 = LOAD(SetCamDataGrp1);
  PFN_nxl_GetCamDataGrp1 getGroup1 = LOAD(GetCamDataGrp1);
  PFN_nxl_SetCamDataGrp2 setGroup2 = LOAD(SetCamDataGrp2);
  PFN_nxl_SetCamDataGrp4 setGroup4 = LOAD(SetCamDataGrp4);
  ExampleSession s;
  CamDataGrp1 group1, read;
  CamDataGrp2 group2;
  CamDataGrp4 group4;
  HRESULT hr;
  int ok = 1;
  if (!setGroup1 || !getGroup1 || !setGroup2 || !setGroup4 || !OpenExampleSession(&s))
    return 1;

  /* Group 1: send fields 0 and 9 (a 16-bit field) only. */
  memset(&group1, 0, sizeof group1);
  group1.mask = (1u << 0) | (1u << 9);
  group1.field0 = 3;
  group1.field9 = 0x1234;
  ok &= Report("nxl_SetCamDataGrp1(fields 0 and 9)", setGroup1(&s.session, &group1));

  /* Read it back: the camera answers with every field it holds (mask 0xFFFF). Test the
   * result with == S_OK: only then was the record filled. */
  memset(&read, 0, sizeof read);
  if (Report("nxl_GetCamDataGrp1", getGroup1(&s.session, &read))) {
    printf("  mask 0x%04X, field0 %u, field9 0x%04X\n", read.mask, read.field0, read.field9);
    ok &= read.field0 == 3 && read.field9 == 0x1234;
  } else {
    ok = 0;
  }

  /* Group 2: sixteen one-byte fields; only the marked ones are sent. */
  memset(&group2, 0, sizeof group2);
  group2.mask = 1u << 4;
  group2.field[4] = 0x7F;
  ok &= Report("nxl_SetCamDataGrp2(field 4)", setGroup2(&s.session, &group2));

  /* Group 4: field 11 is six bytes; mask bits 14 and 15 travel without a field. */
  memset(&group4, 0, sizeof group4);
  group4.mask = (1u << 11) | (1u << 15);
  memcpy(group4.field11, "\x01\x02\x03\x04\x05\x06", 6);
  ok &= Report("nxl_SetCamDataGrp4(field 11, bit 15)", setGroup4(&s.session, &group4));

  /* A camera that is busy refuses the command: the result names its response code. */
  camsim_fault_response_code(s.camera, 0x2019);
  hr = getGroup1(&s.session, &read);
  Report("nxl_GetCamDataGrp1, camera busy", hr);
  ok &= hr == CAM_DEVICE_RESULT(0x2019);
  camsim_clear_faults(s.camera);

  CloseExampleSession(&s);
  printf("settings_groups: %s\n", ok ? "every call as documented" : "FAILED");
  return ok ? 0 : 1;
}
