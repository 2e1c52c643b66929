// Doubles of the WIA interfaces (as the platform's <wia.h> declares them) that the
// library's logic is linked with in place of the platform (wia/wia_api.h): a device
// manager whose enumeration yields the devices of a table, each with a root item that
// may or may not have IWiaItemExtras, and switches that make each step fail.
//
// Every double counts its references and never deletes itself: a test owns it, holds the
// one reference it starts with, and checks at the end that the count is back at 1.
#pragma once

#include <windows.h>
#include <wia.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "manager_without_dialogs.h"

namespace wia_doubles {

template <class Interface>
class Counted : public Interface {
 public:
  LONG refs = 1;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

 protected:
  // QueryInterface for IUnknown and `iid`, the interface itself.
  HRESULT Answer(REFIID asked, REFIID iid, void** object) {
    if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
};

// The property storage's methods camwia never calls, each E_NOTIMPL: the part every
// property-storage double leaves out.
class PropertyStubs : public Counted<IWiaPropertyStorage> {
 public:
  HRESULT STDMETHODCALLTYPE DeleteMultiple(ULONG, const PROPSPEC[]) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReadPropertyNames(ULONG, const PROPID[], LPOLESTR[]) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WritePropertyNames(ULONG, const PROPID[], const LPOLESTR[]) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeletePropertyNames(ULONG, const PROPID[]) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Enum(IEnumSTATPROPSTG**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetClass(REFCLSID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATPROPSETSTG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyAttributes(ULONG, PROPSPEC[], ULONG[],
                                                  PROPVARIANT[]) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetCount(ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyStream(GUID*, IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPropertyStream(GUID*, IStream*) override { return E_NOTIMPL; }
};

class Item;

// The root item's IWiaItemExtras: a tear-off with a count of its own, which answers for
// the root's IWiaItem too (COM's identity rules).
class Extras final : public Counted<IWiaItemExtras> {
 public:
  Item* owner = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE GetExtendedErrorInfo(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Escape(DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CancelPendingIO() override { return E_NOTIMPL; }
};

// An item's properties (IWiaPropertyStorage): read as WIA documents their kinds (texts
// as BSTR, sizes as VT_I4, the format as VT_CLSID, the time as VT_VECTOR | VT_UI2), the
// medium and format written before a transfer.
class ItemProperties final : public PropertyStubs {
 public:
  Item* owner = nullptr;
  HRESULT readResult = S_OK;   // ReadMultiple's, when a failure
  HRESULT writeResult = S_OK;  // WriteMultiple's, when a failure
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE ReadMultiple(ULONG count, const PROPSPEC specs[],
                                         PROPVARIANT values[]) override;
  HRESULT STDMETHODCALLTYPE WriteMultiple(ULONG count, const PROPSPEC specs[],
                                          const PROPVARIANT values[], PROPID first) override;
};

// An item's data (IWiaDataTransfer): idtGetBandedData as WIA documents it: the medium
// must be TYMED_CALLBACK; the callback gets IT_MSG_DATA_HEADER, the bands (IT_MSG_DATA,
// each at most the buffer size asked for, at its offset), IT_MSG_STATUS and
// IT_MSG_TERMINATION; its S_FALSE cancels, and the call then returns S_FALSE. The
// system holds a reference to the callback for the transfer's length.
class DataTransfer final : public Counted<IWiaDataTransfer> {
 public:
  Item* owner = nullptr;
  size_t transfers = 0;
  ULONG bufferAsked = 0;
  size_t vanishAt = SIZE_MAX;    // the item is deleted once this many bytes went
  bool outOfOrder = false;       // the second band claims the offset of the first
  bool cancelsItself = false;    // WIA ends the transfer with S_FALSE after the first band
  bool ignoresCancel = false;    // a callback's S_FALSE does not end the transfer
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE idtGetData(LPSTGMEDIUM, IWiaDataCallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE idtGetBandedData(PWIA_DATA_TRANSFER_INFO info,
                                             IWiaDataCallback* callback) override;
  HRESULT STDMETHODCALLTYPE idtQueryGetData(WIA_FORMAT_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE idtEnumWIA_FORMAT_INFO(IEnumWIA_FORMAT_INFO**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE idtGetExtendedTransferInfo(PWIA_EXTENDED_TRANSFER_INFO) override {
    return E_NOTIMPL;
  }
};

// A folder's children, one at a time (IEnumWiaItem); `failAt` makes Next fail on
// reaching that child.
class ItemEnumeration final : public Counted<IEnumWiaItem> {
 public:
  Item* owner = nullptr;
  size_t position = 0;
  size_t failAt = SIZE_MAX;
  HRESULT failure = E_FAIL;
  bool endless = false;  // starts again at the first child instead of ending
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IEnumWiaItem, object);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IWiaItem** out, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWiaItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCount(ULONG*) override { return E_NOTIMPL; }
};

class Manager;

// An item of a camera's tree: the root (a folder with the device's ID and, unless
// `hasExtras` is false, IWiaItemExtras), a folder, or a picture whose data are `bytes`
// (and whose stated size is `size`, the bytes' count unless a test says otherwise).
class Item final : public Counted<IWiaItem> {
 public:
  Item();
  Item(std::wstring name, std::wstring fullName, LONG type);
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  Extras extras;
  bool hasExtras = true;
  ItemProperties properties;
  DataTransfer transfer;
  ItemEnumeration enumeration;

  std::wstring name, fullName, extension, deviceId;
  LONG type = WiaItemTypeFolder | WiaItemTypeRoot;
  std::string bytes;
  int64_t size = 0;
  GUID format = {};
  SYSTEMTIME time = {};
  LONG tymed = 0;                // what WIA_IPA_TYMED was last written to
  std::vector<std::unique_ptr<Item>> children;
  Manager* manager = nullptr;    // the root's: where the events of a command go
  HRESULT enumResult = S_OK;     // EnumChildItems', when a failure
  HRESULT commandResult = S_OK;  // DeviceCommand's, when a failure
  bool commandCreates = true;    // DeviceCommand hands out the item it created
  size_t pictures = 0;           // taken by DeviceCommand

  // A picture under this folder, its data `bytes` (size stated as their count).
  Item& AddPicture(const std::wstring& itemName, const std::wstring& ext, const std::string& data);
  Item& AddFolder(const std::wstring& itemName);
  // The item named `full` anywhere under this one (this one included), or null.
  Item* Find(const std::wstring& full);
  // True when this item and every one under it are back at their one reference (the
  // root's IWiaItemExtras at `extras` references: 2 while the host holds the device).
  bool Balanced(LONG extrasRefs = 1) const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE GetItemType(LONG* type) override;
  HRESULT STDMETHODCALLTYPE AnalyzeItem(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumChildItems(IEnumWiaItem** out) override;
  HRESULT STDMETHODCALLTYPE DeleteItem(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateChildItem(LONG, BSTR, BSTR, IWiaItem**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumRegisterEventInfo(LONG, const GUID*,
                                                  IEnumWIA_DEV_CAPS**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FindItemByName(LONG flags, BSTR full, IWiaItem** out) override;
  HRESULT STDMETHODCALLTYPE DeviceDlg(HWND, LONG, LONG, LONG*, IWiaItem***) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeviceCommand(LONG flags, const GUID* command, IWiaItem** out) override;
  HRESULT STDMETHODCALLTYPE GetRootItem(IWiaItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDeviceCapabilities(LONG, IEnumWIA_DEV_CAPS**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DumpItemData(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DumpDrvItemData(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DumpTreeItemData(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Diagnostic(ULONG, BYTE*) override { return E_NOTIMPL; }
};
using RootItem = Item;

// One registration RegisterEventCallbackInterface handed out: its last Release
// unregisters and lets the callback go. It starts with the caller's reference only.
class Registration final : public IUnknown {
 public:
  Registration(GUID what, std::wstring id, IWiaEventCallback* to)
      : event(what), deviceId(std::move(id)), callback(to) {}
  GUID event;
  std::wstring deviceId;
  IWiaEventCallback* callback;  // one reference, until unregistered
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override;
};

// What the enumeration says of one device. An empty text is a property the device does
// not have (it reads as VT_EMPTY).
struct DeviceRow {
  std::wstring id, name, manufacturer, description;
  uint32_t type;
};

// A device's properties as the enumeration hands them out (IWiaPropertyStorage).
class DeviceInfo final : public PropertyStubs {
 public:
  DeviceRow row;
  HRESULT readResult = S_OK;  // what ReadMultiple returns; a failure or S_FALSE (none of
                              // the properties exists) fills nothing
  bool otherKinds = false;    // texts as VT_LPWSTR and the type as VT_UI4, not VT_BSTR, VT_I4

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IWiaPropertyStorage, object);
  }
  HRESULT STDMETHODCALLTYPE ReadMultiple(ULONG count, const PROPSPEC specs[],
                                         PROPVARIANT values[]) override;
  HRESULT STDMETHODCALLTYPE WriteMultiple(ULONG, const PROPSPEC[], const PROPVARIANT[],
                                          PROPID) override {
    return E_NOTIMPL;
  }
};

class Manager;

// The enumeration of the manager's devices, one at a time; `failAt` makes Next fail with
// `failure` when it comes to that device (the number of devices for the end).
class Enumeration final : public Counted<IEnumWIA_DEV_INFO> {
 public:
  explicit Enumeration(Manager& manager) : manager_(manager) {}
  size_t position = 0;
  size_t nextCalls = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IEnumWIA_DEV_INFO, object);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IWiaPropertyStorage** out, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWIA_DEV_INFO**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCount(ULONG*) override { return E_NOTIMPL; }

 private:
  Manager& manager_;
};

// One device the manager knows: its properties and its root item.
struct Device {
  DeviceInfo info;
  RootItem root;
};

class Manager final : public WithoutDialogs<Counted<IWiaDevMgr>> {
 public:
  explicit Manager(const std::vector<DeviceRow>& rows);

  std::vector<Device> devices;  // never resized after construction: the doubles point in
  Enumeration enumeration{*this};
  HRESULT enumResult = S_OK;    // what EnumDeviceInfo returns
  size_t failAt = SIZE_MAX;     // Next fails on reaching this device...
  HRESULT nextFailure = S_OK;   // ...with this
  size_t nullAt = SIZE_MAX;     // Next says S_OK for this device but hands out null
  bool endless = false;         // Next starts again at the first device instead of ending
  HRESULT createResult = S_OK;  // what CreateDevice returns, when a failure
  std::vector<std::wstring> created;  // the IDs CreateDevice was called with
  HRESULT registerResult = S_OK;  // RegisterEventCallbackInterface's, when a failure...
  size_t registerFailsAt = 0;     // ...from this registration on (0: the first)
  std::vector<std::unique_ptr<Registration>> registrations;  // every one ever made
  std::mutex eventLock;

  // Delivers `event` for the item `fullName` of device `id` to every registration for
  // it, on a thread of its own (as WIA chooses the thread), and waits for it.
  void Fire(const GUID& event, const std::wstring& id, const std::wstring& fullName);
  size_t Registered() const;  // registrations not yet released

  // True when every double is back at its one reference (see Item::Balanced).
  bool Balanced(LONG extrasRefs = 1) const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IWiaDevMgr, object);
  }
  HRESULT STDMETHODCALLTYPE EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** out) override;
  HRESULT STDMETHODCALLTYPE CreateDevice(BSTR id, IWiaItem** root) override;
  HRESULT STDMETHODCALLTYPE RegisterEventCallbackInterface(LONG flags, BSTR id, const GUID* event,
                                                           IWiaEventCallback* callback,
                                                           IUnknown** out) override;
};

// The platform the library sees (wia/wia_api.h), set by a test for its calls.
struct Platform {
  Manager* manager = nullptr;        // what CreateDeviceManager hands out...
  HRESULT managerResult = S_OK;      // ...unless this is a failure
  size_t managersCreated = 0;
  int64_t taskBlocksLive = 0;        // TaskAlloc blocks not yet freed with FreeTaskBlock
};
extern Platform platform;

// Counts every allocation (operator new, TaskAlloc, AllocString) from now until
// DisarmAllocations, failing the `failAt`-th (0: none); AllocationsCounted says how
// many there were.
void ArmAllocations(int64_t failAt);
void DisarmAllocations();
int64_t AllocationsCounted();
// Frees a block TaskAlloc handed out (CoTaskMemFree), counting it.
void FreeTaskBlock(void* block);

}  // namespace wia_doubles
