// From a connected camera to a working CamSession on Windows: camwia.dll finds the
// first WIA camera and hands over its IWiaItemExtras; NEXAL_SnapCommand.dll then sends
// the camera the snap command through it.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "camsdk.h"
#include "camwia.h"

int main() {
  // The thread that opens the camera stays in its COM apartment while it uses it.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

  IWiaItemExtras* camera = nullptr;
  uint32_t step = 0;
  HRESULT hr = camwia_open_device(nullptr, &camera, &step);  // or a device ID from the list
  if (FAILED(hr)) {
    std::printf("no camera opened: 0x%08lX at step %u\n", static_cast<unsigned long>(hr), step);
    CoUninitialize();
    return 1;
  }

  // The session: the camera, and two buffer pairs of the sizes camsdk.h asks for.
  std::vector<uint8_t> shortCommand(CAM_SHORT_COMMAND_MIN_SIZE),
      shortResponse(CAM_SHORT_RESPONSE_MIN_SIZE), longCommand(CAM_LONG_COMMAND_MIN_SIZE),
      longResponse(64 * 1024);
  CamSession session;
  CamSessionInit(&session, camera, shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE,
                 shortResponse.data(), CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(),
                 CAM_LONG_COMMAND_MIN_SIZE, longResponse.data(),
                 static_cast<uint32_t>(longResponse.size()));

  HMODULE library = LoadLibraryW(L"NEXAL_SnapCommand.dll");
  auto snap = reinterpret_cast<PFN_nxl_SnapCommand>(
      library ? reinterpret_cast<void*>(GetProcAddress(library, "nxl_SnapCommand")) : nullptr);
  hr = E_FAIL;
  if (snap) {
    const uint16_t value = 0x0102;
    hr = snap(&session, &value);
    std::printf("nxl_SnapCommand -> %s (0x%08lX)\n", CamResultName(hr),
                static_cast<unsigned long>(hr));
  }
  if (library) FreeLibrary(library);
  camwia_close_device(camera);  // the one reference camwia_open_device handed over
  CoUninitialize();
  return hr == S_OK ? 0 : 1;  // S_OK, not SUCCEEDED: S_FALSE from the escape decodes nothing
}
