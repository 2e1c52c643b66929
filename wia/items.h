// The camera's item tree: its root reached from the device the host holds, each item
// read from its type and properties, the tree walked, an item found by its full name,
// and the records copied into one block of task memory.
#pragma once

#include <windows.h>
#include <wia.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camwia.h"
#include "wia/com.h"

namespace camwia {

struct ItemInfo {
  std::wstring name, fullName, fileName;
  uint64_t size = 0;
  GUID format = {};
  SYSTEMTIME time = {};
  uint32_t type = 0;
  uint32_t parent = CAMWIA_NO_PARENT;
  uint32_t bufferSize = 0;  // WIA_IPA_BUFFER_SIZE: the band size the driver suggests
};

// The bounds of one walk, so that a tree that never ends cannot keep a call going.
inline constexpr size_t kMaxItems = 65536;
inline constexpr size_t kMaxDepth = 16;

// The calling thread's apartment (it must have one) and the root item of `device`: what
// every call on a camera starts with.
class Camera {
 public:
  // S_OK, CO_E_NOTINITIALIZED (CAMWIA_STEP_COM), or QueryInterface's failure for
  // IWiaItem (CAMWIA_STEP_ITEMS).
  HRESULT Open(IWiaItemExtras* device, uint32_t& step);
  IWiaItem* root() const { return root_.get(); }

 private:
  Apartment apartment_;
  Ref<IWiaItem> root_;
};

// Reads `item`'s type and properties (CAMWIA_STEP_ITEMS, CAMWIA_STEP_PROPERTIES).
HRESULT ReadItem(IWiaItem* item, ItemInfo& info, uint32_t& step);

// Appends the items under `root`, folders before what they hold.
HRESULT WalkItems(IWiaItem* root, std::vector<ItemInfo>& items, uint32_t& step);

// The item named `fullName` that holds data, read: CAMWIA_E_NO_ITEM when there is none,
// or it is a folder (CAMWIA_STEP_FIND).
HRESULT FindItem(IWiaItem* root, const wchar_t* fullName, Ref<IWiaItem>& item, ItemInfo& info,
                 uint32_t& step);

// One task-memory block with the records and their texts (null when it cannot be
// allocated); `items` is not empty.
CamWiaItem* PackItems(const std::vector<ItemInfo>& items);

}  // namespace camwia
