/* A host built with the MSVC toolchain's conventions and no MSVC runtime: compiled by
 * clang for x86_64-pc-windows-msvc, linked by lld-link against the package's MSVC import
 * libraries (NEXAL_SnapCommand.lib, NEXAL_GetCamDataGrp1.lib, camsim.lib), entered at
 * HostMain instead of a C runtime's start-up. It calls the functions as linked imports,
 * not through LoadLibrary. Its exit code is 0, or the bits of the checks that failed. */
#include "camsdk.h"
#include "camsim.h"

static uint8_t shortCommand[CAM_SHORT_COMMAND_MIN_SIZE];
static uint8_t shortResponse[CAM_SHORT_RESPONSE_MIN_SIZE];
static uint8_t longCommand[CAM_LONG_COMMAND_MIN_SIZE];
static uint8_t longResponse[4096];

int HostMain(void) {
  int failed = 0;
  CamSession session;
  CamDataGrp1 group;
  const uint16_t snap = 0x0102;
  CamSim* camera = camsim_create();
  if (!camera) return 0x80;
  CamSessionInit(&session, camsim_device(camera), shortCommand, sizeof shortCommand,
                 shortResponse, sizeof shortResponse, longCommand, sizeof longCommand,
                 longResponse, sizeof longResponse);

  if (nxl_SnapCommand(&session, &snap) != S_OK) failed |= 0x01;
  if (camsim_snap_value(camera) != snap) failed |= 0x02;
  group.mask = 0;
  if (nxl_GetCamDataGrp1(&session, &group) != S_OK || group.mask != 0xFFFF) failed |= 0x04;
  if (nxl_SnapCommand(0, &snap) != E_INVALIDARG) failed |= 0x08;
  camsim_fault_response_code(camera, 0x2019);
  if (nxl_SnapCommand(&session, &snap) != CAM_DEVICE_RESULT(0x2019)) failed |= 0x10;
  if (camsim_exchanges(camera) != 3) failed |= 0x20;
  camsim_destroy(camera);
  return failed;
}
