/* camsdk.h, camtransport.h and camptp.h compile as C: its records and their layout checks, the prototypes, and its
 * inline helpers. */
#include "camsdk.h"
#include "camtransport.h"
#include "camptp.h"

int camsdk_header_compiles_as_c(void) {
  CamSession session = {0};
  TagEntryList list = {0, 0};
  PFN_nxl_ConfigAPI read = 0;
  static uint8_t shortCommand[CAM_SHORT_COMMAND_MIN_SIZE], shortResponse[CAM_SHORT_RESPONSE_MIN_SIZE];
  static uint8_t longCommand[CAM_LONG_COMMAND_MIN_SIZE], longResponse[4096];
  (void)read;
  CamSessionInit(&session, 0, shortCommand, sizeof shortCommand, shortResponse,
                 sizeof shortResponse, longCommand, sizeof longCommand, longResponse,
                 sizeof longResponse);
  return (int)(sizeof session + sizeof list) + (E_CAM_MALFORMED != S_OK) +
         (int)sizeof CAMSDK_VERSION_STRING + CamResultName(E_FAIL)[0] +
         CamResponseCodeName(0x2001)[0] + CamTransportResultName(E_FAIL)[0] +
         CamPtpResultName(CAMPTP_E_DISK_FULL)[0] + (int)sizeof(CamPtpDownloadOptions);
}
