// camwia.dll as a host loads it, on the platform's own WIA. Under Wine, the platform of
// the Windows suite, the device manager is created but neither its enumeration nor
// CreateDevice is implemented (E_NOTIMPL): listing and opening fail with the results the
// header documents for that, from every kind of thread, and leave nothing behind: no
// task memory (counted with an IMallocSpy; the suite turns off the BSTR cache with
// OANOCACHE=1 so that strings count too) and no change to the thread's COM. On Windows
// itself the results depend on the devices connected, so these tests run under Wine only.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "camwia.h"
#include "com_thread.h"
#include "task_memory_spy.h"

namespace {

using com_thread::Apartment;
using com_thread::Com;
using com_thread::OnThread;

using task_memory_spy::Spy;

class RealWia : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
      GTEST_SKIP() << "not under Wine: what WIA lists depends on the devices connected";
    library_ = LoadLibraryW(L"camwia.dll");
    ASSERT_NE(library_, nullptr);
    list_ = Find<PFN_camwia_list_devices>("camwia_list_devices");
    open_ = Find<PFN_camwia_open_device>("camwia_open_device");
    close_ = Find<PFN_camwia_close_device>("camwia_close_device");
    listItems_ = Find<PFN_camwia_list_items>("camwia_list_items");
    download_ = Find<PFN_camwia_download>("camwia_download");
    toSink_ = Find<PFN_camwia_download_to_sink>("camwia_download_to_sink");
    toStream_ = Find<PFN_camwia_download_to_stream>("camwia_download_to_stream");
    takePicture_ = Find<PFN_camwia_take_picture>("camwia_take_picture");
    watch_ = Find<PFN_camwia_watch_events>("camwia_watch_events");
    unwatch_ = Find<PFN_camwia_unwatch_events>("camwia_unwatch_events");
    ASSERT_TRUE(list_ && open_ && close_ && listItems_ && download_ && toSink_ && toStream_ && takePicture_ && watch_ &&
                unwatch_);
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
  }
  template <class Function>
  Function Find(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }

  // Every call of the library on a thread in `com`, each checked for its documented
  // result, its step, the caller's pointers untouched and the thread's COM unchanged.
  void CallEach(Com com) {
    OnThread(com, [&] {
      CamWiaDevice* devices = reinterpret_cast<CamWiaDevice*>(0x10);
      uint32_t count = 7, step = 0;
      EXPECT_EQ(list_(CAMWIA_LIST_CAMERAS, &devices, &count, &step), E_NOTIMPL);
      EXPECT_EQ(step, CAMWIA_STEP_ENUMERATE);
      EXPECT_EQ(list_(CAMWIA_LIST_ALL, &devices, &count, &step), E_NOTIMPL);
      EXPECT_EQ(devices, reinterpret_cast<CamWiaDevice*>(0x10));
      EXPECT_EQ(count, 7u);

      IWiaItemExtras* device = reinterpret_cast<IWiaItemExtras*>(0x20);
      const HRESULT first = open_(nullptr, &device, &step);
      if (com == Com::kNone) {
        EXPECT_EQ(first, CO_E_NOTINITIALIZED);
        EXPECT_EQ(step, CAMWIA_STEP_COM);
      } else {
        EXPECT_EQ(first, E_NOTIMPL);
        EXPECT_EQ(step, CAMWIA_STEP_ENUMERATE);
        EXPECT_EQ(open_(L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000", &device, &step),
                  E_NOTIMPL);
        EXPECT_EQ(step, CAMWIA_STEP_CREATE_DEVICE);
      }
      EXPECT_EQ(device, reinterpret_cast<IWiaItemExtras*>(0x20));

      // With no camera opened there is no device to hand the pictures' functions: each
      // refuses the null one before it reaches WIA, writing nothing.
      CamWiaItem* items = reinterpret_cast<CamWiaItem*>(0x30);
      CamWiaWatch* watch = reinterpret_cast<CamWiaWatch*>(0x40);
      wchar_t path[8] = L"x";
      step = 99;
      EXPECT_EQ(listItems_(nullptr, &items, &count, &step), E_INVALIDARG);
      EXPECT_EQ(step, CAMWIA_STEP_NONE);
      EXPECT_EQ(download_(nullptr, L"x", L".", 0, nullptr, nullptr, path, 8, &step), E_INVALIDARG);
      EXPECT_EQ(toSink_(nullptr, L"x", [](void*, const uint8_t*, uint32_t) { return 0; }, nullptr, nullptr, &step),
                E_INVALIDARG);
      EXPECT_EQ(toStream_(nullptr, L"x", nullptr, nullptr, nullptr, &step), E_INVALIDARG);
      EXPECT_EQ(takePicture_(nullptr, &items, &step), E_INVALIDARG);
      EXPECT_EQ(watch_(nullptr, [](void*, uint32_t, const wchar_t*) {}, nullptr, &watch, &step), E_INVALIDARG);
      unwatch_(nullptr);
      EXPECT_EQ(items, reinterpret_cast<CamWiaItem*>(0x30));
      EXPECT_EQ(watch, reinterpret_cast<CamWiaWatch*>(0x40));
      EXPECT_STREQ(path, L"x");
      EXPECT_EQ(count, 7u);
      EXPECT_EQ(Apartment(), com);
    });
  }

  HMODULE library_ = nullptr;
  PFN_camwia_list_devices list_ = nullptr;
  PFN_camwia_open_device open_ = nullptr;
  PFN_camwia_close_device close_ = nullptr;
  PFN_camwia_list_items listItems_ = nullptr;
  PFN_camwia_download download_ = nullptr;
  PFN_camwia_download_to_sink toSink_ = nullptr;
  PFN_camwia_download_to_stream toStream_ = nullptr;
  PFN_camwia_take_picture takePicture_ = nullptr;
  PFN_camwia_watch_events watch_ = nullptr;
  PFN_camwia_unwatch_events unwatch_ = nullptr;
};

TEST_F(RealWia, ListingAndOpeningFailAsDocumentedFromEveryThread) {
  for (Com com : {Com::kNone, Com::kSta, Com::kMta}) CallEach(com);
}

TEST_F(RealWia, LeavesNoTaskMemoryBehind) {
  CallEach(Com::kMta);  // the platform's own first-use allocations happen here
  Spy spy;
  ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
  for (int round = 0; round < 5; ++round)
    for (Com com : {Com::kNone, Com::kSta, Com::kMta}) CallEach(com);
  EXPECT_EQ(spy.live.load(), 0) << "task-memory blocks the calls left allocated";
  EXPECT_EQ(CoRevokeMallocSpy(), S_OK);
}

TEST_F(RealWia, CarriesTheVersionResource) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(library_, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, data.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length));
  EXPECT_EQ(info->dwFileVersionMS, 0x00000000u);
  EXPECT_EQ(info->dwFileVersionLS, 0x00000004u);
  EXPECT_EQ(info->dwProductVersionLS, 0x00000004u);
}

}  // namespace
