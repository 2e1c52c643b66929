// The snap command and the clock adjustment.
#include "demo_host.h"

namespace camsdk_demo {

bool DemoSnap(DemoHost& host) {
  auto snap = host.Load<PFN_nxl_SnapCommand>("NEXAL_SnapCommand", "nxl_SnapCommand");
  if (!snap) return false;
  const uint16_t value = 0x0102;
  const HRESULT hr = snap(&host.session, &value);
  host.Report("nxl_SnapCommand(0x0102)", hr);
  std::printf("  camera: snap value 0x%04X\n", host.camera.state.snapValue);

  host.camera.faults.responseCode = 0x2019;
  const HRESULT busy = snap(&host.session, &value);
  host.camera.faults = {};
  std::printf("nxl_SnapCommand while the camera is busy -> %s\n",
              camsdk_host::ResultName(busy).c_str());
  return hr == S_OK && busy == CAM_DEVICE_RESULT(0x2019);
}

bool DemoClock(DemoHost& host) {
  auto setClock = host.Load<PFN_nxl_SetCamClockAdj>("NEXAL_SetCamClockAdj", "nxl_SetCamClockAdj");
  if (!setClock) return false;
  const CamClockAdj adjustment = {0x11223344, 0x5566};
  const HRESULT hr = setClock(&host.session, &adjustment);
  host.Report("nxl_SetCamClockAdj(0x11223344, 0x5566)", hr);
  std::printf("  camera: clock adjustment 0x%08X 0x%04X\n", host.camera.state.clock.adjust32,
              host.camera.state.clock.adjust16);
  return hr == S_OK;
}

}  // namespace camsdk_demo
