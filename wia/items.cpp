// The item tree, read item by item through each folder's enumeration.
#include "wia/items.h"

#include <cstddef>
#include <iterator>

#include "wia/properties.h"
#include "wia/wia_api.h"

namespace camwia {
namespace {

// The record's layout on 64-bit Windows, which the bindings repeat.
static_assert(sizeof(void*) != 8 ||
              (sizeof(CamWiaItem) == 72 && offsetof(CamWiaItem, fullName) == 8 &&
               offsetof(CamWiaItem, fileName) == 16 && offsetof(CamWiaItem, size) == 24 &&
               offsetof(CamWiaItem, format) == 32 && offsetof(CamWiaItem, time) == 48 &&
               offsetof(CamWiaItem, type) == 64 && offsetof(CamWiaItem, parent) == 68));

// The properties read from each item, in this order.
constexpr PROPID kProperties[] = {WIA_IPA_ITEM_NAME, WIA_IPA_FULL_ITEM_NAME,
                                  WIA_IPA_FILENAME_EXTENSION, WIA_IPA_ITEM_SIZE,
                                  WIA_IPA_FORMAT, WIA_IPA_ITEM_TIME, WIA_IPA_BUFFER_SIZE};

// Items WIA still lists that are gone, or whose device is.
constexpr LONG kGone = WiaItemTypeDeleted | WiaItemTypeDisconnected;

HRESULT Walk(IWiaItem* folder, uint32_t parent, size_t depth, std::vector<ItemInfo>& items,
             uint32_t& step) {
  Ref<IEnumWiaItem> children;
  HRESULT hr = folder->EnumChildItems(children.Put());
  if (FAILED(hr) || !children) {
    children.Detach();
    step = CAMWIA_STEP_ITEMS;
    return FAILED(hr) ? hr : E_POINTER;
  }
  while (items.size() < kMaxItems) {
    Ref<IWiaItem> child;
    hr = NextOf(children.get(), child);
    if (hr == S_FALSE) break;  // the end
    if (FAILED(hr)) {
      step = CAMWIA_STEP_ITEMS;
      return hr;
    }
    ItemInfo info;
    hr = ReadItem(child.get(), info, step);
    if (FAILED(hr)) return hr;
    if (info.fullName.empty() || (info.type & kGone)) continue;
    info.parent = parent;
    items.push_back(std::move(info));
    if ((items.back().type & WiaItemTypeFolder) && depth < kMaxDepth) {
      hr = Walk(child.get(), static_cast<uint32_t>(items.size() - 1), depth + 1, items, step);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT Camera::Open(IWiaItemExtras* device, uint32_t& step) {
  HRESULT hr = apartment_.Enter(false);
  if (FAILED(hr)) {
    step = CAMWIA_STEP_COM;
    return hr;
  }
  // The root item's interfaces are one object's: COM's identity rules let each be asked
  // for the other.
  hr = Query(device, IID_IWiaItem, root_);
  if (FAILED(hr)) step = CAMWIA_STEP_ITEMS;
  return hr;
}

HRESULT ReadItem(IWiaItem* item, ItemInfo& info, uint32_t& step) {
  LONG type = 0;
  HRESULT hr = item->GetItemType(&type);
  if (FAILED(hr)) {
    step = CAMWIA_STEP_ITEMS;
    return hr;
  }
  info.type = static_cast<uint32_t>(type);
  Ref<IWiaPropertyStorage> storage;
  hr = Query(item, IID_IWiaPropertyStorage, storage);
  if (FAILED(hr)) {
    step = CAMWIA_STEP_PROPERTIES;
    return hr;
  }
  Properties values(std::size(kProperties));
  hr = values.Read(storage.get(), kProperties);
  if (FAILED(hr)) {
    step = CAMWIA_STEP_PROPERTIES;
    return hr;
  }
  info.name = Text(values[0]);
  info.fullName = Text(values[1]);
  const std::wstring extension = Text(values[2]);
  info.fileName = extension.empty() ? info.name : info.name + L'.' + extension;
  info.size = Size(values[3]);
  info.format = Guid(values[4]);
  info.time = Time(values[5]);
  info.bufferSize = Number(values[6]);
  return S_OK;
}

HRESULT WalkItems(IWiaItem* root, std::vector<ItemInfo>& items, uint32_t& step) {
  return Walk(root, CAMWIA_NO_PARENT, 1, items, step);
}

HRESULT FindItem(IWiaItem* root, const wchar_t* fullName, Ref<IWiaItem>& item, ItemInfo& info,
                 uint32_t& step) {
  const String name{std::wstring(fullName)};
  if (!name.text) return E_OUTOFMEMORY;
  const HRESULT hr = root->FindItemByName(0, name.text, item.Put());
  if (FAILED(hr)) item.Detach();
  if (FAILED(hr) || hr == S_FALSE || !item) {  // S_FALSE: no such item
    step = CAMWIA_STEP_FIND;
    return FAILED(hr) ? hr : CAMWIA_E_NO_ITEM;
  }
  const HRESULT read = ReadItem(item.get(), info, step);
  if (FAILED(read)) return read;
  if ((info.type & WiaItemTypeFolder) || !(info.type & WiaItemTypeFile)) {
    step = CAMWIA_STEP_FIND;
    return CAMWIA_E_NO_ITEM;
  }
  return S_OK;
}

CamWiaItem* PackItems(const std::vector<ItemInfo>& items) {
  size_t size = items.size() * sizeof(CamWiaItem);
  for (const ItemInfo& i : items)
    size += (Chars(i.name) + Chars(i.fullName) + Chars(i.fileName)) * sizeof(wchar_t);
  auto* records = static_cast<CamWiaItem*>(TaskAlloc(size));
  if (!records) return nullptr;
  auto* cursor = reinterpret_cast<wchar_t*>(records + items.size());
  for (size_t n = 0; n < items.size(); ++n) {
    const ItemInfo& i = items[n];
    CamWiaItem& r = records[n];
    r.name = Place(i.name, cursor);
    r.fullName = Place(i.fullName, cursor);
    r.fileName = Place(i.fileName, cursor);
    r.size = i.size;
    r.format = i.format;
    r.time = i.time;
    r.type = i.type;
    r.parent = i.parent;
  }
  return records;
}

}  // namespace camwia
