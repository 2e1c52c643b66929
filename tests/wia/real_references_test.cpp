// The library's logic on the platform's own WIA, with every interface it takes from the
// device manager counted on the way: the manager and its enumeration reach the library
// through counting wrappers that forward to the real objects. Each call must leave no
// wrapper alive, and each real object must go when the wrapper lets it go (its last
// Release returns 0): nothing of the platform's is kept. Under Wine, the suite's
// platform, the enumeration's Next and CreateDevice are not implemented, so these are
// all the interfaces a call gets; elsewhere the results depend on the devices connected,
// and the test runs under Wine only.
#include <gtest/gtest.h>

#include <windows.h>
#include <wia.h>

#include <atomic>

#include "camwia.h"
#include "com_thread.h"
#include "manager_without_dialogs.h"
#include "wia/wia_api.h"

namespace {

std::atomic<int> wrappersAlive{0};
std::atomic<int> realObjectsKept{0};  // real objects whose last Release did not return 0

// Holds one reference to a real object; gives it back when its own count reaches 0.
template <class Interface>
class Wrapper : public Interface {
 public:
  explicit Wrapper(Interface* real) : real_(real) { ++wrappersAlive; }
  virtual ~Wrapper() {
    if (real_->Release() != 0) ++realObjectsKept;
    --wrappersAlive;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;  // the library asks neither for anything else
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  Interface* real_;

 private:
  std::atomic<LONG> refs_{1};
};

class Enumeration final : public Wrapper<IEnumWIA_DEV_INFO> {
 public:
  using Wrapper::Wrapper;
  HRESULT STDMETHODCALLTYPE Next(ULONG n, IWiaPropertyStorage** out, ULONG* fetched) override {
    return real_->Next(n, out, fetched);
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override { return real_->Skip(n); }
  HRESULT STDMETHODCALLTYPE Reset() override { return real_->Reset(); }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWIA_DEV_INFO** out) override { return real_->Clone(out); }
  HRESULT STDMETHODCALLTYPE GetCount(ULONG* n) override { return real_->GetCount(n); }
};

class Manager final : public wia_doubles::WithoutDialogs<Wrapper<IWiaDevMgr>> {
 public:
  using WithoutDialogs::WithoutDialogs;
  HRESULT STDMETHODCALLTYPE EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** out) override {
    IEnumWIA_DEV_INFO* real = nullptr;
    const HRESULT hr = real_->EnumDeviceInfo(flags, &real);
    if (SUCCEEDED(hr)) *out = new Enumeration(real);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(BSTR id, IWiaItem** root) override {
    return real_->CreateDevice(id, root);
  }
};

}  // namespace

// The platform's own, with the device manager wrapped.
namespace camwia {

HRESULT CreateDeviceManager(IWiaDevMgr** manager) {
  IWiaDevMgr* real = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_WiaDevMgr, nullptr, CLSCTX_LOCAL_SERVER,
                                      IID_IWiaDevMgr, reinterpret_cast<void**>(&real));
  if (SUCCEEDED(hr)) *manager = new Manager(real);
  return hr;
}

void* TaskAlloc(size_t size) { return CoTaskMemAlloc(size); }

BSTR AllocString(const wchar_t* text, size_t length) {
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

}  // namespace camwia

namespace {

using com_thread::Com;

TEST(RealWiaReferences, EveryInterfaceTakenIsReleasedAndThePlatformsObjectsGo) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "not under Wine: what WIA lists depends on the devices connected";
  for (Com com : {Com::kNone, Com::kSta, Com::kMta}) {
    SCOPED_TRACE(com_thread::Name(com));
    com_thread::OnThread(com, [&] {
      CamWiaDevice* devices = nullptr;
      uint32_t count = 0, step = 0;
      EXPECT_EQ(camwia_list_devices(CAMWIA_LIST_ALL, &devices, &count, &step), E_NOTIMPL);
      EXPECT_EQ(wrappersAlive.load(), 0);
      if (com == Com::kNone) return;  // opening wants an apartment
      IWiaItemExtras* device = nullptr;
      EXPECT_EQ(camwia_open_device(nullptr, &device, &step), E_NOTIMPL);
      EXPECT_EQ(wrappersAlive.load(), 0);
      EXPECT_EQ(camwia_open_device(L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000", &device,
                                   &step),
                E_NOTIMPL);
      EXPECT_EQ(wrappersAlive.load(), 0);
    });
  }
  EXPECT_EQ(realObjectsKept.load(), 0);
}

}  // namespace
