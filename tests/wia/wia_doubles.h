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

class Extras final : public Counted<IWiaItemExtras> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IWiaItemExtras, object);
  }
  HRESULT STDMETHODCALLTYPE GetExtendedErrorInfo(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Escape(DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CancelPendingIO() override { return E_NOTIMPL; }
};

// A device's root item: its IWiaItemExtras is a tear-off (`extras`, with a count of its
// own), or missing.
class RootItem final : public Counted<IWiaItem> {
 public:
  Extras extras;
  bool hasExtras = true;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (hasExtras && IsEqualIID(iid, IID_IWiaItemExtras)) {
      extras.AddRef();
      *object = static_cast<IWiaItemExtras*>(&extras);
      return S_OK;
    }
    return Answer(iid, IID_IWiaItem, object);
  }
  HRESULT STDMETHODCALLTYPE GetItemType(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AnalyzeItem(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumChildItems(IEnumWiaItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteItem(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateChildItem(LONG, BSTR, BSTR, IWiaItem**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumRegisterEventInfo(LONG, const GUID*,
                                                  IEnumWIA_DEV_CAPS**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FindItemByName(LONG, BSTR, IWiaItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeviceDlg(HWND, LONG, LONG, LONG*, IWiaItem***) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeviceCommand(LONG, const GUID*, IWiaItem**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRootItem(IWiaItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDeviceCapabilities(LONG, IEnumWIA_DEV_CAPS**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DumpItemData(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DumpDrvItemData(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DumpTreeItemData(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Diagnostic(ULONG, BYTE*) override { return E_NOTIMPL; }
};

// What the enumeration says of one device. An empty text is a property the device does
// not have (it reads as VT_EMPTY).
struct DeviceRow {
  std::wstring id, name, manufacturer, description;
  uint32_t type;
};

// A device's properties as the enumeration hands them out (IWiaPropertyStorage).
class DeviceInfo final : public Counted<IWiaPropertyStorage> {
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

  // True when every double is back at its one reference.
  bool Balanced() const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IWiaDevMgr, object);
  }
  HRESULT STDMETHODCALLTYPE EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** out) override;
  HRESULT STDMETHODCALLTYPE CreateDevice(BSTR id, IWiaItem** root) override;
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
