/* camsdk.h compiles as C: its records and their layout checks, and the prototypes. */
#include "camsdk.h"

int camsdk_header_compiles_as_c(void) {
  CamSession session = {0};
  TagEntryList list = {0, 0};
  PFN_nxl_ConfigAPI read = 0;
  (void)read;
  return (int)(sizeof session + sizeof list) + (E_CAM_MALFORMED != S_OK);
}
