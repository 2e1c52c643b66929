/* camwia.h compiles as C, alone and beside <wia.h> (before it or after it), and a C host
 * can use each of its declarations. */
#if defined(WIA_FIRST)
#include <wia.h>
#endif
#include "camwia.h"
#if defined(WIA_AFTER)
#include <wia.h>
#endif

HRESULT camwia_header_c_use(void);
HRESULT camwia_header_c_use(void) {
  PFN_camwia_list_devices list = camwia_list_devices;
  PFN_camwia_open_device open = camwia_open_device;
  PFN_camwia_close_device close = camwia_close_device;
  CamWiaDevice* devices = NULL;
  uint32_t count = 0, step = CAMWIA_STEP_NONE;
  IWiaItemExtras* camera = NULL;
  HRESULT hr = list(CAMWIA_LIST_CAMERAS, &devices, &count, &step);
  if (SUCCEEDED(hr) && count > 0 && CAMWIA_DEVICE_TYPE(devices[0].type) == CAMWIA_TYPE_CAMERA)
    hr = open(devices[0].id, &camera, &step);
  if (SUCCEEDED(hr)) close(camera);
  return hr == CAMWIA_E_NO_CAMERA ? S_FALSE : hr;
}
