// The doubles' behaviour, and the platform seam of the library linked to them.
#include "wia_doubles.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "wia/wia_api.h"

namespace wia_doubles {

// State shared between a test and the library's calls: the test points it at its Manager, the
// functions in namespace camwia at the end read it in place of the real platform, and the counters
// in it show what was created and not freed. The manager must be set before a call that is to
// succeed, because CreateDeviceManager uses it unchecked.
Platform platform;

namespace {

// While this is false, allocations are neither counted nor failed, so a test's own setup does not
// shift the numbering.
std::atomic<bool> armed{false};
std::atomic<int64_t> allocationCalls{0};
std::atomic<int64_t> failAllocation{0};

// False when this allocation is the one to fail.
bool Allocation() {
  if (!armed) return true;
  // The count rises before the comparison, so numbering starts at 1 and 0 matches nothing. With
  // failAllocation at 3, calls 1 and 2 pass, 3 fails and 4 passes again.
  return ++allocationCalls != failAllocation;
}

// The value must already be initialised, since an empty text leaves it as it is. The memory
// allocated here belongs to whoever reads the property.
void SetText(PROPVARIANT& v, const std::wstring& text, bool lpwstr) {
  if (text.empty()) return;  // VT_EMPTY: the device has no such property
  if (lpwstr) {  // task memory, as FreePropVariantArray frees it
    v.vt = VT_LPWSTR;
    v.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.begin(), text.end(), v.pwszVal);
    v.pwszVal[text.size()] = L'\0';
    return;
  }
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

// The switch goes on last, after both numbers are set, so the first allocation counted is number
// 1.
void ArmAllocations(int64_t failAt) {
  allocationCalls = 0;
  failAllocation = failAt;
  armed = true;
}

void DisarmAllocations() { armed = false; }

// Disarming does not reset the count, so it can be read afterwards, until the next arming.
int64_t AllocationsCounted() { return allocationCalls; }

void FreeTaskBlock(void* block) {
  if (!block) return;
  // Null has returned already, so the count falls only for a real block, mirroring TaskAlloc,
  // which counts only blocks it got.
  --platform.taskBlocksLive;
  CoTaskMemFree(block);
}

// A failure returns before any value is touched, while S_FALSE still initialises each one to
// VT_EMPTY and is then returned.
HRESULT DeviceInfo::ReadMultiple(ULONG count, const PROPSPEC specs[], PROPVARIANT values[]) {
  if (FAILED(readResult)) return readResult;
  for (ULONG i = 0; i < count; ++i) {
    PropVariantInit(&values[i]);
    if (readResult == S_FALSE || specs[i].ulKind != PRSPEC_PROPID) continue;
    switch (specs[i].propid) {
      case WIA_DIP_DEV_ID: SetText(values[i], row.id, otherKinds); break;
      case WIA_DIP_DEV_NAME: SetText(values[i], row.name, otherKinds); break;
      case WIA_DIP_VEND_DESC: SetText(values[i], row.manufacturer, otherKinds); break;
      case WIA_DIP_DEV_DESC: SetText(values[i], row.description, otherKinds); break;
      case WIA_DIP_DEV_TYPE:
        if (otherKinds) {
          values[i].vt = VT_UI4;
          values[i].ulVal = row.type;
        } else {
          values[i].vt = VT_I4;
          values[i].lVal = static_cast<LONG>(row.type);
        }
        break;
      default: break;
    }
  }
  return readResult;
}

HRESULT Enumeration::Next(ULONG count, IWiaPropertyStorage** out, ULONG* fetched) {
  ++nextCalls;
  if (count != 1) return E_INVALIDARG;  // the library asks for one at a time
  // Tested before the wrap and the end, so failAt equal to the number of devices fails where
  // S_FALSE would come. The position stays put, so asking again meets the same test.
  if (position == manager_.failAt) return manager_.nextFailure;
  // With two devices the positions run 0, 1, 0, 1 and the end is not reached. An empty table still
  // ends, as 0 is its size too.
  if (manager_.endless && position == manager_.devices.size()) position = 0;
  if (position == manager_.nullAt) {
    // Stepping past the null entry lets the next call go on with the following device.
    ++position;
    *out = nullptr;
    if (fetched) *fetched = 1;
    return S_OK;
  }
  if (position == manager_.devices.size()) {
    if (fetched) *fetched = 0;
    return S_FALSE;
  }
  DeviceInfo& info = manager_.devices[position++].info;
  // This reference is the caller's; the object itself stays in the manager's vector.
  info.AddRef();
  *out = &info;
  if (fetched) *fetched = 1;
  return S_OK;
}

// The vector is built at its full size and filled in place, because each root's parts point back
// at the root and an Item cannot be copied.
Manager::Manager(const std::vector<DeviceRow>& rows) : devices(rows.size()) {
  for (size_t i = 0; i < rows.size(); ++i) {
    devices[i].info.row = rows[i];
    devices[i].root.deviceId = rows[i].id;
    devices[i].root.manager = this;
  }
}

bool Manager::Balanced(LONG extrasRefs) const {
  bool balanced = refs == 1 && enumeration.refs == 1 && Registered() == 0;
  for (const Device& d : devices) balanced = balanced && d.info.refs == 1 && d.root.Balanced(extrasRefs);
  return balanced;
}

size_t Manager::Registered() const {
  size_t live = 0;
  // Released registrations stay in the vector with a count of 0, so its size alone would not tell
  // how many are live.
  for (const auto& r : registrations) live += r->refs > 0 ? 1 : 0;
  return live;
}

HRESULT Manager::RegisterEventCallbackInterface(LONG flags, BSTR id, const GUID* event,
                                                IWiaEventCallback* callback, IUnknown** out) {
  if (flags != 0 || !event || !callback || !out) return E_INVALIDARG;
  // The size counts every registration made so far, released ones too. With registerFailsAt at 1
  // the first call succeeds and the second fails.
  if (FAILED(registerResult) && registrations.size() >= registerFailsAt) return registerResult;
  // Keeps the vector from growing while Fire walks it on another thread.
  std::lock_guard<std::mutex> hold(eventLock);
  callback->AddRef();
  // A null ID is stored as an empty one, which Fire takes as every device. The heap object keeps
  // its address as the vector grows, and its starting count of 1 is the reference handed out
  // below.
  registrations.push_back(std::make_unique<Registration>(
      *event, id ? std::wstring(id, SysStringLen(id)) : std::wstring(), callback));
  *out = registrations.back().get();
  return S_OK;
}

// The object is not deleted at 0: the manager's vector still owns it, and Fire skips it by its
// count.
ULONG Registration::Release() {
  const LONG left = --refs;
  if (left == 0) {  // unregistered: WIA lets the callback go
    callback->Release();
    callback = nullptr;
  }
  return static_cast<ULONG>(left);
}

void Manager::Fire(const GUID& event, const std::wstring& id, const std::wstring& fullName) {
  // Capturing by reference works because the join below ends the thread before the arguments go
  // out of scope.
  std::thread thread([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      // Held through the callbacks, so a callback must not register with this manager.
      // Unregistering takes no lock and can happen during delivery.
      std::lock_guard<std::mutex> hold(eventLock);
      for (const auto& r : registrations) {
        if (r->refs == 0 || !IsEqualGUID(r->event, event) || (!r->deviceId.empty() && r->deviceId != id))
          continue;
        // The strings are the caller's (WIA's) to free.
        BSTR description = SysAllocString(L"event"), device = SysAllocString(id.c_str()),
             deviceDescription = SysAllocString(L"Camera"),
             item = SysAllocStringLen(fullName.data(), static_cast<UINT>(fullName.size()));
        ULONG eventType = 1;  // WIA_NOTIFICATION_EVENT
        // The system holds the callback for the length of the call.
        IWiaEventCallback* callback = r->callback;
        // If the callback releases its own registration, r->callback becomes null; this reference
        // and the local pointer keep the object usable until the call is over.
        callback->AddRef();
        callback->ImageEventCallback(&event, description, device, deviceDescription, 0x00020000, item,
                                     &eventType, 0);
        callback->Release();
        // Freed as soon as the call returns, so a callback has to copy any string it wants to
        // keep.
        SysFreeString(description), SysFreeString(device), SysFreeString(deviceDescription);
        SysFreeString(item);
      }
    }
    CoUninitialize();
  });
  thread.join();
}

// ---- Items ----

Item::Item() {
  // Each part answers through its owner, so this pointer must be set in every Item; the other
  // constructor delegates here for that.
  extras.owner = properties.owner = transfer.owner = enumeration.owner = this;
}

Item::Item(std::wstring itemName, std::wstring full, LONG itemType) : Item() {
  name = std::move(itemName);
  fullName = std::move(full);
  type = itemType;
}

// The full name is the parent's plus a backslash and the item's name: "P" under "A\B" becomes
// "A\B\P". The returned reference stays valid when more children are added, since each is
// allocated separately.
Item& Item::AddPicture(const std::wstring& itemName, const std::wstring& ext, const std::string& data) {
  children.push_back(std::make_unique<Item>(itemName, fullName + L"\\" + itemName,
                                            WiaItemTypeImage | WiaItemTypeFile));
  Item& picture = *children.back();
  picture.extension = ext;
  picture.bytes = data;
  picture.size = static_cast<int64_t>(data.size());
  picture.format = WiaImgFmt_JPEG;
  // SYSTEMTIME has the weekday third, before the day: 4 is Thursday, 31 the day of the month.
  picture.time = {2026, 12, 4, 31, 23, 59, 58, 125};
  return picture;
}

Item& Item::AddFolder(const std::wstring& itemName) {
  children.push_back(std::make_unique<Item>(itemName, fullName + L"\\" + itemName, WiaItemTypeFolder));
  return *children.back();
}

// Depth first, with an exact, case-sensitive match. Deleted items are found too; FindItemByName
// filters them out.
Item* Item::Find(const std::wstring& full) {
  if (fullName == full) return this;
  for (auto& child : children)
    if (Item* found = child->Find(full)) return found;
  return nullptr;
}

bool Item::Balanced(LONG extrasRefs) const {
  bool balanced = refs == 1 && extras.refs == extrasRefs && properties.refs == 1 && transfer.refs == 1 &&
                  enumeration.refs == 1;
  // Only this item may have extra IWiaItemExtras references; those below are held to one.
  for (const auto& child : children) balanced = balanced && child->Balanced();
  return balanced;
}

HRESULT Extras::QueryInterface(REFIID iid, void** object) {
  // Going back to the item adds a reference to the item's count, not to this one's.
  if (IsEqualIID(iid, IID_IWiaItem)) return owner->QueryInterface(iid, object);
  return Answer(iid, IID_IWiaItemExtras, object);
}

HRESULT Item::QueryInterface(REFIID iid, void** object) {
  // With hasExtras false the request falls through to Answer, which gives E_NOINTERFACE.
  if (hasExtras && (type & WiaItemTypeRoot) && IsEqualIID(iid, IID_IWiaItemExtras)) {
    extras.AddRef();
    *object = static_cast<IWiaItemExtras*>(&extras);
    return S_OK;
  }
  if (IsEqualIID(iid, IID_IWiaPropertyStorage)) {
    properties.AddRef();
    *object = static_cast<IWiaPropertyStorage*>(&properties);
    return S_OK;
  }
  if ((type & WiaItemTypeFile) && IsEqualIID(iid, IID_IWiaDataTransfer)) {
    transfer.AddRef();
    *object = static_cast<IWiaDataTransfer*>(&transfer);
    return S_OK;
  }
  return Answer(iid, IID_IWiaItem, object);
}

HRESULT ItemProperties::QueryInterface(REFIID iid, void** object) {
  if (IsEqualIID(iid, IID_IWiaItem)) return owner->QueryInterface(iid, object);
  return Answer(iid, IID_IWiaPropertyStorage, object);
}

HRESULT DataTransfer::QueryInterface(REFIID iid, void** object) {
  if (IsEqualIID(iid, IID_IWiaItem)) return owner->QueryInterface(iid, object);
  return Answer(iid, IID_IWiaDataTransfer, object);
}

HRESULT Item::GetItemType(LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = type;
  return S_OK;
}

HRESULT Item::EnumChildItems(IEnumWiaItem** out) {
  if (!out) return E_INVALIDARG;
  if (!(type & WiaItemTypeFolder)) return E_INVALIDARG;  // folders only, as documented
  if (FAILED(enumResult)) return enumResult;
  // Each item has a single enumeration object, so asking again rewinds one that is still in use.
  enumeration.position = 0;
  enumeration.AddRef();
  *out = &enumeration;
  return S_OK;
}

HRESULT ItemEnumeration::Next(ULONG count, IWiaItem** out, ULONG* fetched) {
  if (count != 1 || !out) return E_INVALIDARG;
  if (position == failAt) return failure;
  if (endless && position == owner->children.size()) position = 0;
  if (position >= owner->children.size()) {
    *out = nullptr;
    if (fetched) *fetched = 0;
    return S_FALSE;
  }
  // The position is checked against the current children, so an item added during an enumeration
  // is still reached.
  Item& child = *owner->children[position++];
  child.AddRef();
  *out = &child;
  if (fetched) *fetched = 1;
  return S_OK;
}

HRESULT Item::FindItemByName(LONG flags, BSTR full, IWiaItem** out) {
  if (flags != 0 || !full || !out) return E_INVALIDARG;
  Item* found = Find(std::wstring(full, SysStringLen(full)));
  // A transfer that hits vanishAt only sets the deleted flag; the item stays in the tree and is
  // treated here as absent.
  if (!found || (found->type & WiaItemTypeDeleted)) {
    *out = nullptr;
    return S_FALSE;  // documented: S_FALSE when no item has that name
  }
  found->AddRef();
  *out = found;
  return S_OK;
}

HRESULT Item::DeviceCommand(LONG flags, const GUID* command, IWiaItem** out) {
  if (flags != 0 || !command || !out) return E_INVALIDARG;
  if (!IsEqualGUID(*command, WIA_CMD_TAKE_PICTURE)) return E_INVALIDARG;
  if (FAILED(commandResult)) return commandResult;
  // The picture goes into the last folder under the root (the camera's current one).
  Item* folder = this;
  // Follows the last child for as long as it is a folder. Once a picture is last in a folder,
  // later pictures go beside it.
  while (!folder->children.empty() && (folder->children.back()->type & WiaItemTypeFolder))
    folder = folder->children.back().get();
  ++pictures;
  wchar_t itemName[32];
  swprintf(itemName, 32, L"CAP_%04u", static_cast<unsigned>(pictures));
  // Size and content depend on the picture's number, so two captures differ: the first has 41000
  // bytes starting 1, 8, 15, the second 42000 starting 2, 9, 16.
  std::string data(40000 + 1000 * pictures, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + pictures) & 0xFF);
  Item& picture = folder->AddPicture(itemName, L"JPG", data);
  // Fire waits for its thread, so the event has been handled before the caller gets the item.
  if (manager) manager->Fire(WIA_EVENT_ITEM_CREATED, deviceId, picture.fullName);
  if (commandCreates) {
    picture.AddRef();
    *out = &picture;
  } else {
    *out = nullptr;
  }
  return S_OK;
}

static void SetGuid(PROPVARIANT& v, const GUID& guid) {
  v.vt = VT_CLSID;
  v.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
  *v.puuid = guid;
}

static void SetTime(PROPVARIANT& v, const SYSTEMTIME& t) {
  v.vt = VT_VECTOR | VT_UI2;
  // Eight 16-bit values in SYSTEMTIME's own field order, weekday third; the reader frees the
  // array.
  v.caui.cElems = 8;
  v.caui.pElems = static_cast<USHORT*>(CoTaskMemAlloc(8 * sizeof(USHORT)));
  const WORD fields[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay,
                          t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  std::copy(fields, fields + 8, v.caui.pElems);
}

HRESULT ItemProperties::ReadMultiple(ULONG count, const PROPSPEC specs[], PROPVARIANT values[]) {
  if (FAILED(readResult)) return readResult;
  const Item& i = *owner;
  for (ULONG n = 0; n < count; ++n) {
    PropVariantInit(&values[n]);
    if (specs[n].ulKind != PRSPEC_PROPID) continue;
    PROPVARIANT& v = values[n];
    switch (specs[n].propid) {
      case WIA_DIP_DEV_ID:
        if (i.type & WiaItemTypeRoot) SetText(v, i.deviceId, false);
        break;
      case WIA_IPA_ITEM_NAME: SetText(v, i.name, false); break;
      case WIA_IPA_FULL_ITEM_NAME: SetText(v, i.fullName, false); break;
      case WIA_IPA_FILENAME_EXTENSION: SetText(v, i.extension, false); break;
      case WIA_IPA_ITEM_FLAGS: v.vt = VT_I4, v.lVal = i.type; break;
      case WIA_IPA_ITEM_SIZE:
        // The comma keeps both assignments under the if. Split into two statements, it would need
        // braces.
        if (i.type & WiaItemTypeFile) v.vt = VT_I4, v.lVal = static_cast<LONG>(i.size);
        break;
      case WIA_IPA_BUFFER_SIZE:
        if (i.type & WiaItemTypeFile) v.vt = VT_I4, v.lVal = 65536;
        break;
      case WIA_IPA_FORMAT:
        if (i.type & WiaItemTypeFile) SetGuid(v, i.format);
        break;
      case WIA_IPA_ITEM_TIME:
        // Year 0, the default, stands for an item without a time, which then reads as VT_EMPTY.
        if (i.time.wYear != 0) SetTime(v, i.time);
        break;
      default: break;
    }
  }
  return S_OK;
}

// Values are applied one by one, so a medium accepted first stays set even if a later property is
// refused.
HRESULT ItemProperties::WriteMultiple(ULONG count, const PROPSPEC specs[], const PROPVARIANT values[],
                                      PROPID first) {
  if (first < 2) return E_INVALIDARG;  // property IDs 0 and 1 are reserved
  if (FAILED(writeResult)) return writeResult;
  for (ULONG n = 0; n < count; ++n) {
    if (specs[n].ulKind != PRSPEC_PROPID) return E_INVALIDARG;
    if (specs[n].propid == WIA_IPA_TYMED) {
      if (values[n].vt != VT_I4 || (values[n].lVal != TYMED_CALLBACK && values[n].lVal != TYMED_FILE))
        return E_INVALIDARG;
      owner->tymed = values[n].lVal;
    } else if (specs[n].propid == WIA_IPA_FORMAT) {
      if (values[n].vt != VT_CLSID || !values[n].puuid || !IsEqualGUID(*values[n].puuid, owner->format))
        return E_INVALIDARG;  // the camera's files come in their own format only
    } else {
      return E_ACCESSDENIED;  // read-only, as an item's other properties are
    }
  }
  return S_OK;
}

HRESULT DataTransfer::idtGetBandedData(PWIA_DATA_TRANSFER_INFO info, IWiaDataCallback* callback) {
  // Counted before the checks, so refused calls are included.
  ++transfers;
  if (!info || !callback || info->ulSize != sizeof(WIA_DATA_TRANSFER_INFO) || info->ulBufferSize == 0)
    return E_INVALIDARG;
  if (owner->tymed != TYMED_CALLBACK) return E_INVALIDARG;  // a banded transfer wants the callback medium
  bufferAsked = info->ulBufferSize;
  callback->AddRef();
  const std::string& data = owner->bytes;
  WIA_DATA_CALLBACK_HEADER header = {sizeof header, owner->format, static_cast<LONG>(data.size()), 1};
  HRESULT result = S_OK;
  // Cancelling at the header sends no band, whatever ignoresCancel says, but the termination
  // message still follows.
  if (callback->BandedDataCallback(IT_MSG_DATA_HEADER, IT_STATUS_TRANSFER_TO_CLIENT, 0, 0,
                                   sizeof header, 0, sizeof header,
                                   reinterpret_cast<BYTE*>(&header)) == S_FALSE) {
    result = S_FALSE;
  }
  // One buffer serves each band in turn, so the callback must copy the data before it returns.
  std::vector<BYTE> band(info->ulBufferSize);
  size_t offset = 0, bands = 0;
  // For 41000 bytes and a buffer of 16384 the bands are 16384, 16384 and 8232 bytes, at 39, 79 and
  // 100 percent. Empty data skip the loop, and with it the division by their size.
  while (result == S_OK && offset < data.size()) {
    const size_t n = std::min<size_t>(info->ulBufferSize, data.size() - offset);
    // A band that would cross the limit is not sent at all: with vanishAt at 20000 and bands of
    // 16384, only the first arrives.
    if (offset + n > vanishAt) {
      owner->type |= WiaItemTypeDeleted;
      result = WIA_ERROR_ITEM_DELETED;
      break;
    }
    std::copy(data.begin() + static_cast<ptrdiff_t>(offset), data.begin() + static_cast<ptrdiff_t>(offset + n),
              band.begin());
    // Only the stated offset is wrong; the bytes are still the second band's.
    const LONG at = outOfOrder && bands == 1 ? 0 : static_cast<LONG>(offset);
    const LONG percent = static_cast<LONG>((offset + n) * 100 / data.size());
    const HRESULT hr = callback->BandedDataCallback(IT_MSG_DATA, IT_STATUS_TRANSFER_TO_CLIENT, percent,
                                                    at, static_cast<LONG>(n), 0,
                                                    static_cast<LONG>(band.size()), band.data());
    offset += n;
    ++bands;
    // Only S_FALSE cancels; a failure code from the callback does not stop the transfer.
    if (hr == S_FALSE && !ignoresCancel) result = S_FALSE;
    else if (cancelsItself) result = S_FALSE;
  }
  if (result == S_OK)
    callback->BandedDataCallback(IT_MSG_STATUS, IT_STATUS_TRANSFER_TO_CLIENT, 100, 0, 0, 0, 0, nullptr);
  // Sent after success, cancellation and deletion alike, whereas the status message above needs a
  // complete transfer.
  callback->BandedDataCallback(IT_MSG_TERMINATION, IT_STATUS_TRANSFER_TO_CLIENT, 100, 0, 0, 0, 0, nullptr);
  callback->Release();
  return result;
}

HRESULT Manager::EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** out) {
  if (flags != WIA_DEVINFO_ENUM_LOCAL) return E_INVALIDARG;
  if (FAILED(enumResult)) return enumResult;
  // The one enumeration is rewound, but its nextCalls goes on adding up across calls.
  enumeration.position = 0;
  enumeration.AddRef();
  *out = &enumeration;
  return S_OK;
}

HRESULT Manager::CreateDevice(BSTR id, IWiaItem** root) {
  // Recorded before any failure, so a test can also see the IDs that were refused.
  created.emplace_back(id, SysStringLen(id));
  if (FAILED(createResult)) return createResult;
  for (Device& d : devices) {
    if (d.info.row.id == created.back()) {
      d.root.AddRef();
      *root = &d.root;
      return S_OK;
    }
  }
  // Despite the S in its name, this is a failure HRESULT. The output pointer is left untouched.
  return WIA_S_NO_DEVICE_AVAILABLE;
}

}  // namespace wia_doubles

// The library's platform (wia/wia_api.h), as the tests set it.
namespace camwia {

using wia_doubles::platform;

HRESULT CreateDeviceManager(IWiaDevMgr** manager) {
  if (FAILED(platform.managerResult)) return platform.managerResult;
  ++platform.managersCreated;
  // The reference is the caller's to release; Manager::Balanced expects the count back at 1.
  platform.manager->AddRef();
  *manager = platform.manager;
  return S_OK;
}

void* TaskAlloc(size_t size) {
  // An injected failure returns before anything is allocated or counted as live.
  if (!wia_doubles::Allocation()) return nullptr;
  void* block = CoTaskMemAlloc(size);
  if (block) ++platform.taskBlocksLive;
  return block;
}

BSTR AllocString(const wchar_t* text, size_t length) {
  return wia_doubles::Allocation() ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr;
}

}  // namespace camwia

// Every allocation of the library's containers (and of the tests: armed only around the
// library's own calls).
void* operator new(size_t size) {
  // This replaces operator new for the whole program, and new[] reaches it by default. It takes
  // its memory from malloc, as using new here would recurse.
  if (!wia_doubles::Allocation()) throw std::bad_alloc();
  // A request for 0 bytes must still give a non-null pointer, hence the 1.
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// Has to pair with the malloc above; frees are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
