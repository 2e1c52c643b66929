// camwia_list_items: the camera's tree, walked and copied into one block of task memory.
#include "camwia.h"
#include "wia/com.h"
#include "wia/items.h"

namespace camwia {
namespace {

HRESULT ListItems(IWiaItemExtras* device, CamWiaItem** itemsOut, uint32_t* countOut,
                  uint32_t& step) {
  if (!device || !itemsOut || !countOut) return E_INVALIDARG;
  std::vector<ItemInfo> items;
  {
    Camera camera;
    HRESULT hr = camera.Open(device, step);
    if (FAILED(hr)) return hr;
    hr = WalkItems(camera.root(), items, step);
    if (FAILED(hr)) return hr;
  }
  CamWiaItem* records = nullptr;
  if (!items.empty() && !(records = PackItems(items))) return E_OUTOFMEMORY;
  *itemsOut = records;
  *countOut = static_cast<uint32_t>(items.size());
  return S_OK;
}

}  // namespace
}  // namespace camwia

extern "C" HRESULT camwia_list_items(IWiaItemExtras* device, CamWiaItem** itemsOut,
                                     uint32_t* countOut, uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    return camwia::ListItems(device, itemsOut, countOut, step);
  });
}
