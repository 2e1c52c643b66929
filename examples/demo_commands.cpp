// The snap command and the clock adjustment.
#include "demo_host.h"

namespace camsdk_demo {

bool DemoSnap(DemoHost& host) {
  auto snap = host.Load<PFN_nxl_SnapCommand>("NEXAL_SnapCommand", "nxl_SnapCommand");
  if (!snap) return false;
  // The SDK sends the 16 bits as they are and gives them no meaning: what a value asks
  // for is the camera's. 0x0102 has two different bytes, so the trace shows the order
  // the wire carries them in (02 01); the examples send the same.
  const uint16_t value = 0x0102;
  host.Before();
  const HRESULT hr = snap(&host.session, &value);
  if (!host.Check("nxl_SnapCommand(0x0102)", hr)) return false;
  if (hr != S_OK) return true;
  if (!host.Simulated()) return true;  // a real camera: nothing to read back
  std::printf("  camera: snap value 0x%04X\n", camsim_snap_value(host.camera));
  return camsim_snap_value(host.camera) == value;
}

bool DemoClock(DemoHost& host) {
  auto setClock = host.Load<PFN_nxl_SetCamClockAdj>("NEXAL_SetCamClockAdj", "nxl_SetCamClockAdj");
  if (!setClock) return false;
  const CamClockAdj adjustment = {0x11223344, 0x5566};
  host.Before();
  const HRESULT hr = setClock(&host.session, &adjustment);
  if (!host.Check("nxl_SetCamClockAdj(0x11223344, 0x5566)", hr)) return false;
  if (hr != S_OK) return true;
  if (!host.Simulated()) return true;  // a real camera: nothing to read back
  CamClockAdj held = {};
  camsim_clock(host.camera, &held);
  std::printf("  camera: clock adjustment 0x%08X 0x%04X\n", held.adjust32, held.adjust16);
  return held.adjust32 == adjustment.adjust32 && held.adjust16 == adjustment.adjust16;
}

}  // namespace camsdk_demo
