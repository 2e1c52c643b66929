/* A camera on Windows, in C: camwia.dll lists the WIA cameras and opens one, handing
 * over its IWiaItemExtras; the session takes it as its device, NEXAL_SnapCommand.dll
 * sends the camera the snap command through it, and the camera is closed. (WIA has no
 * event queue of its own here.)
 *
 *   wia_camera        the first WIA camera found
 *   wia_camera ID     the camera with that device ID, as listed
 * Exit status: 0 when the snap command went through, 1 when a call failed, 2 when no
 * camera could be opened (under Wine, which cannot enumerate WIA devices, always). */
#include <objbase.h>

#include "camwia.h"
#include "example_host.h"

int main(int argc, char** argv) {
  PFN_nxl_SnapCommand snap = LOAD(SnapCommand);
  IWiaItemExtras* camera = NULL;
  CamWiaDevice* devices = NULL;
  uint32_t count = 0, step = 0, i;
  wchar_t id[512] = L"";
  ExampleSession s;
  const uint16_t value = 0x0102; /* the demo's snap value; its meaning is the camera's */
  int ok = 0;
  HRESULT hr;
  if (!snap) return 1;
  if (argc > 1 && !MultiByteToWideChar(CP_ACP, 0, argv[1], -1, id, 512)) return 1;

  /* The thread that opens the camera stays in its COM apartment while it uses it. */
  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) return 1;

  /* Find: the cameras WIA knows, with the IDs camwia_open_device takes. */
  hr = camwia_list_devices(CAMWIA_LIST_CAMERAS, &devices, &count, &step);
  if (SUCCEEDED(hr)) {
    for (i = 0; i < count; ++i) wprintf(L"camera %ls: %ls\n", devices[i].id, devices[i].name);
    CoTaskMemFree(devices);
  } else {
    printf("no camera listed: 0x%08X at step %u\n", (unsigned)hr, step);
  }

  /* Connect: open the camera, one reference handed over. */
  hr = camwia_open_device(id[0] ? id : NULL, &camera, &step);
  if (FAILED(hr)) {
    printf("no camera opened: 0x%08X at step %u\n", (unsigned)hr, step);
    CoUninitialize();
    return 2;
  }

  /* Call: the snap command, through the camera's IWiaItemExtras. */
  if (OpenDeviceSession(&s, camera)) {
    ok = Report("nxl_SnapCommand", snap(&s.session, &value));
    CloseExampleSession(&s);
  }

  /* Close: the reference camwia_open_device handed over, then COM. */
  camwia_close_device(camera);
  CoUninitialize();
  printf("wia_camera: %s\n", ok ? "the camera took the snap command" : "FAILED");
  return ok ? 0 : 1;
}
