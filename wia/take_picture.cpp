// camwia_take_picture: the device command, and the item it created, when it hands one out.
#include "camwia.h"
#include "wia/com.h"
#include "wia/items.h"

namespace camwia {
namespace {

HRESULT TakePicture(IWiaItemExtras* device, CamWiaItem** itemOut, uint32_t& step) {
  if (!device) return E_INVALIDARG;
  std::vector<ItemInfo> created;
  {
    Camera camera;
    HRESULT hr = camera.Open(device, step);
    if (FAILED(hr)) return hr;
    Ref<IWiaItem> item;
    hr = camera.root()->DeviceCommand(0, &WIA_CMD_TAKE_PICTURE, item.Put());
    if (FAILED(hr)) {
      item.Detach();
      step = CAMWIA_STEP_COMMAND;
      return hr;
    }
    if (item && itemOut) {
      created.emplace_back();
      hr = ReadItem(item.get(), created.back(), step);
      if (FAILED(hr)) return hr;
    }
  }
  if (!itemOut) return S_OK;
  CamWiaItem* record = nullptr;
  if (!created.empty() && !(record = PackItems(created))) return E_OUTOFMEMORY;
  *itemOut = record;
  return S_OK;
}

}  // namespace
}  // namespace camwia

extern "C" HRESULT camwia_take_picture(IWiaItemExtras* device, CamWiaItem** itemOut,
                                       uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    return camwia::TakePicture(device, itemOut, step);
  });
}
