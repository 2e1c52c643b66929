// The library's logic against doubles of WIA: what it lists, which device it opens, the
// result and step of each failure, its COM manners, and that every interface it takes
// is released exactly once (each double's count is back at its one reference).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camwia.h"
#include "com_thread.h"
#include "wia_doubles.h"

namespace {

using wia_doubles::DeviceRow;
using wia_doubles::Manager;
using wia_doubles::platform;

#define WIA_ID L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\"

// A scanner, two cameras (the second without a description) and a video device.
const std::vector<DeviceRow> kDevices = {
    {WIA_ID L"0000", L"Flatbed", L"Scanner Maker", L"Flatbed scanner", 0x00010000},
    {WIA_ID L"0001", L"Camera A", L"Camera Maker", L"Digital camera (PTP)", 0x00020000},
    {WIA_ID L"0002", L"Camera B", L"Other Maker", L"", 0x00020001},
    {WIA_ID L"0003", L"Webcam", L"Video Maker", L"Video device", 0x00030000},
};
constexpr size_t kScanner = 0, kCameraA = 1, kCameraB = 2, kVideo = 3;

CamWiaDevice* const kUntouchedList = reinterpret_cast<CamWiaDevice*>(0x10);
IWiaItemExtras* const kUntouchedDevice = reinterpret_cast<IWiaItemExtras*>(0x20);
constexpr uint32_t kUntouchedCount = 0xDEAD;
constexpr uint32_t kUntouchedStep = 0xBEEF;

using com_thread::Apartment;
using com_thread::Com;
using com_thread::OnThread;

struct Listed {
  HRESULT hr;
  uint32_t step;
  CamWiaDevice* devices = kUntouchedList;
  uint32_t count = kUntouchedCount;
  std::vector<DeviceRow> rows;  // what was listed, copied out
};

// One camwia_list_devices call on a thread in `com`; the list is copied and freed.
Listed List(uint32_t flags, Com com = Com::kMta) {
  Listed listed;
  OnThread(com, [&] {
    listed.step = kUntouchedStep;
    listed.hr = camwia_list_devices(flags, &listed.devices, &listed.count, &listed.step);
  });
  if (listed.hr == S_OK) {
    for (uint32_t i = 0; i < listed.count; ++i) {
      const CamWiaDevice& d = listed.devices[i];
      listed.rows.push_back({d.id, d.name, d.manufacturer, d.description, d.type});
      EXPECT_EQ(d.reserved, 0u);
    }
    wia_doubles::FreeTaskBlock(listed.devices);
  }
  return listed;
}

struct Opened {
  HRESULT hr;
  uint32_t step;
  IWiaItemExtras* device = kUntouchedDevice;
};

Opened Open(const wchar_t* id, Com com = Com::kMta) {
  Opened opened;
  OnThread(com, [&] {
    opened.step = kUntouchedStep;
    opened.hr = camwia_open_device(id, &opened.device, &opened.step);
  });
  return opened;
}

bool operator==(const DeviceRow& a, const DeviceRow& b) {
  return a.id == b.id && a.name == b.name && a.manufacturer == b.manufacturer &&
         a.description == b.description && a.type == b.type;
}

// Each test (and each row of a table) starts with a fresh device manager over `rows`,
// and ends with every double back at its one reference and no task memory held.
class CamWia : public ::testing::Test {
 protected:
  explicit CamWia(std::vector<DeviceRow> rows = kDevices) : rows_(std::move(rows)) {}
  void SetUp() override { Fresh(); }
  void TearDown() override { Check(); }

  void Fresh() {
    if (manager_) Check();
    manager_ = std::make_unique<Manager>(rows_);
    platform = wia_doubles::Platform{};
    platform.manager = manager_.get();
  }
  void Fresh(std::vector<DeviceRow> rows) {
    if (manager_) Check();
    manager_.reset();
    rows_ = std::move(rows);
    Fresh();
  }
  void Check() {
    EXPECT_TRUE(manager_->Balanced()) << "an interface was not released exactly once";
    EXPECT_EQ(platform.taskBlocksLive, 0);
  }
  Manager& manager() { return *manager_; }

 private:
  std::vector<DeviceRow> rows_;
  std::unique_ptr<Manager> manager_;
};

TEST_F(CamWia, ListsTheCamerasInTheOrderEnumerated) {
  const Listed listed = List(CAMWIA_LIST_CAMERAS);
  ASSERT_EQ(listed.hr, S_OK);
  EXPECT_EQ(listed.step, CAMWIA_STEP_NONE);
  ASSERT_EQ(listed.count, 2u);
  EXPECT_TRUE(listed.rows[0] == kDevices[kCameraA]);
  EXPECT_TRUE(listed.rows[1] == kDevices[kCameraB]);  // its missing description reads ""
  EXPECT_EQ(manager().created.size(), 0u);              // listing opens nothing
}

TEST_F(CamWia, ListsEveryDeviceWithTheFlag) {
  const Listed listed = List(CAMWIA_LIST_ALL);
  ASSERT_EQ(listed.hr, S_OK);
  ASSERT_EQ(listed.rows.size(), kDevices.size());
  for (size_t i = 0; i < kDevices.size(); ++i) EXPECT_TRUE(listed.rows[i] == kDevices[i]) << i;
}

// Each failure: its result (the platform's own unchanged, or the library's) and step,
// for listing and for opening the first camera; the caller's pointers as they were.
struct Failure {
  const char* name;
  std::function<void(Manager&)> arrange;
  HRESULT hr;
  uint32_t step;
  bool listFails = true;  // opening the first camera may stop before the failure
};

const Failure kFailures[] = {
    {"no device manager", [](Manager&) { platform.managerResult = REGDB_E_CLASSNOTREG; },
     CAMWIA_E_NO_WIA, CAMWIA_STEP_MANAGER},
    {"EnumDeviceInfo fails", [](Manager& m) { m.enumResult = WIA_ERROR_OFFLINE; },
     WIA_ERROR_OFFLINE, CAMWIA_STEP_ENUMERATE},
    {"Next not implemented, as in Wine",
     [](Manager& m) { m.failAt = 0, m.nextFailure = E_NOTIMPL; }, E_NOTIMPL,
     CAMWIA_STEP_ENUMERATE},
    {"Next fails before the first camera",
     [](Manager& m) { m.failAt = kCameraA, m.nextFailure = WIA_ERROR_BUSY; }, WIA_ERROR_BUSY,
     CAMWIA_STEP_ENUMERATE},
    {"Next fails after the first camera",
     [](Manager& m) { m.failAt = kCameraB, m.nextFailure = WIA_ERROR_BUSY; }, WIA_ERROR_BUSY,
     CAMWIA_STEP_ENUMERATE, false},
    {"a scanner's properties cannot be read",
     [](Manager& m) { m.devices[kScanner].info.readResult = WIA_ERROR_DEVICE_COMMUNICATION; },
     WIA_ERROR_DEVICE_COMMUNICATION, CAMWIA_STEP_PROPERTIES},
    {"the video device's properties cannot be read",
     [](Manager& m) { m.devices[kVideo].info.readResult = E_ACCESSDENIED; }, E_ACCESSDENIED,
     CAMWIA_STEP_PROPERTIES, false},
};

TEST_F(CamWia, EachListingFailureSaysWhereAndHandsOutNothing) {
  for (const Failure& f : kFailures) {
    SCOPED_TRACE(f.name);
    Fresh();
    f.arrange(manager());
    for (uint32_t flags : {CAMWIA_LIST_CAMERAS, CAMWIA_LIST_ALL}) {
      const Listed listed = List(flags);
      EXPECT_EQ(listed.hr, f.hr);
      EXPECT_EQ(listed.step, f.step);
      EXPECT_EQ(listed.devices, kUntouchedList);
      EXPECT_EQ(listed.count, kUntouchedCount);
      EXPECT_TRUE(manager().Balanced());
    }
  }
}

TEST_F(CamWia, OpeningTheFirstCameraFailsAtTheSamePlacesUntilItHasOne) {
  for (const Failure& f : kFailures) {
    SCOPED_TRACE(f.name);
    Fresh();
    f.arrange(manager());
    manager().created.clear();
    const Opened opened = Open(nullptr);
    if (f.listFails) {
      EXPECT_EQ(opened.hr, f.hr);
      EXPECT_EQ(opened.step, f.step);
      EXPECT_EQ(opened.device, kUntouchedDevice);
      EXPECT_TRUE(manager().created.empty());
    } else {  // the first camera came before the failure, and nothing after it is read
      ASSERT_EQ(opened.hr, S_OK);
      EXPECT_EQ(opened.device, &manager().devices[kCameraA].root.extras);
      camwia_close_device(opened.device);
    }
    EXPECT_TRUE(manager().Balanced());
  }
}

// Opening: which device CreateDevice is asked for, and what comes back.
struct OpenCase {
  const char* name;
  const wchar_t* id;  // null: the first camera
  std::function<void(Manager&)> arrange;
  HRESULT hr;
  uint32_t step;
  size_t created;  // the device CreateDevice is asked for (SIZE_MAX: none, or the unknown ID)
};

const OpenCase kOpens[] = {
    {"the first camera", nullptr, nullptr, S_OK, CAMWIA_STEP_NONE, kCameraA},
    {"the second camera by its ID", WIA_ID L"0002", nullptr, S_OK, CAMWIA_STEP_NONE, kCameraB},
    {"a scanner by its ID", WIA_ID L"0000", nullptr, S_OK, CAMWIA_STEP_NONE, kScanner},
    {"an ID no device has", WIA_ID L"0009", nullptr, WIA_S_NO_DEVICE_AVAILABLE,
     CAMWIA_STEP_CREATE_DEVICE, SIZE_MAX},
    {"CreateDevice fails", nullptr, [](Manager& m) { m.createResult = WIA_ERROR_OFFLINE; },
     WIA_ERROR_OFFLINE, CAMWIA_STEP_CREATE_DEVICE, kCameraA},
    {"CreateDevice fails, by ID", WIA_ID L"0002",
     [](Manager& m) { m.createResult = E_NOTIMPL; }, E_NOTIMPL, CAMWIA_STEP_CREATE_DEVICE,
     kCameraB},
    {"a root item without IWiaItemExtras", nullptr,
     [](Manager& m) { m.devices[kCameraA].root.hasExtras = false; }, CAMWIA_E_NO_EXTRAS,
     CAMWIA_STEP_EXTRAS, kCameraA},
    {"by ID, the device manager missing", WIA_ID L"0002",
     [](Manager&) { platform.managerResult = CO_E_SERVER_EXEC_FAILURE; }, CAMWIA_E_NO_WIA,
     CAMWIA_STEP_MANAGER, SIZE_MAX},
};

TEST_F(CamWia, OpensTheDeviceAskedForAndHandsOverOneReference) {
  for (const OpenCase& c : kOpens) {
    SCOPED_TRACE(c.name);
    Fresh();
    manager().created.clear();
    if (c.arrange) c.arrange(manager());
    const Opened opened = Open(c.id);
    EXPECT_EQ(opened.hr, c.hr);
    EXPECT_EQ(opened.step, c.step);
    std::vector<std::wstring> created;
    if (c.created != SIZE_MAX) created = {kDevices[c.created].id};
    else if (c.step == CAMWIA_STEP_CREATE_DEVICE) created = {c.id};
    EXPECT_TRUE(manager().created == created);
    if (c.hr == S_OK) {
      wia_doubles::Device& device = manager().devices[c.created];
      ASSERT_EQ(opened.device, &device.root.extras);
      EXPECT_EQ(device.root.extras.refs, 2);  // the host's one reference...
      EXPECT_EQ(device.root.refs, 1);         // ...and nothing else kept
      EXPECT_EQ(manager().refs, 1);
      camwia_close_device(opened.device);
    } else {
      EXPECT_EQ(opened.device, kUntouchedDevice);
    }
    EXPECT_TRUE(manager().Balanced());
  }
  camwia_close_device(nullptr);  // does nothing
}

// What the platform may hand out beyond the usual: each row's enumeration, what listing
// the cameras gives and how many devices it reads, and which ID opening the first camera
// asks CreateDevice for.
std::vector<DeviceRow> Cameras(size_t n) {
  std::vector<DeviceRow> rows;
  for (size_t i = 0; i < n; ++i)
    rows.push_back({WIA_ID + std::to_wstring(i), L"Camera " + std::to_wstring(i), L"Maker",
                    L"Digital camera", 0x00020000});
  return rows;
}
const std::wstring kLongText(100000, L'x');
const std::wstring kNulId = std::wstring(WIA_ID L"0001") + L'\0' + L"extra";

struct OddCase {
  const char* name;
  std::vector<DeviceRow> rows;
  std::function<void(Manager&)> arrange;
  HRESULT listHr;
  uint32_t listStep;
  std::vector<DeviceRow> listed;  // the cameras listed, as the host reads them
  size_t read;                    // Next calls the listing makes
  HRESULT openHr;                 // opening the first camera...
  std::wstring created;           // ...asks CreateDevice for this ID ("" for none)
};

TEST_F(CamWia, ReadsWhatEveryEnumerationHandsOutAsDocumented) {
  const std::vector<DeviceRow> many = Cameras(1100);
  const std::vector<DeviceRow> scannerOnly = {kDevices[kScanner]};
  const DeviceRow longRow = {WIA_ID + kLongText, kLongText, L"Maker", kLongText, 0x00020000};
  const DeviceRow nulRow = {kNulId, std::wstring(L"Camera") + L'\0' + L"hidden", L"Maker", L"",
                            0x00020000};
  const OddCase cases[] = {
      {"1,100 cameras: the first 1,024 read and listed", many, nullptr, S_OK, CAMWIA_STEP_NONE,
       std::vector<DeviceRow>(many.begin(), many.begin() + 1024), 1024, S_OK, many[0].id},
      {"an enumeration that never ends, with no camera in it", scannerOnly,
       [](Manager& m) { m.endless = true; }, S_OK, CAMWIA_STEP_NONE, {}, 1024,
       CAMWIA_E_NO_CAMERA, L""},
      {"an ID, a name and a description of 100,000 characters", {longRow}, nullptr, S_OK,
       CAMWIA_STEP_NONE, {longRow}, 2, S_OK, longRow.id},
      {"an ID and a name holding a NUL: listed up to it, opened whole", {nulRow}, nullptr, S_OK,
       CAMWIA_STEP_NONE, {{WIA_ID L"0001", L"Camera", L"Maker", L"", 0x00020000}}, 2, S_OK,
       kNulId},
      {"texts as VT_LPWSTR and the type as VT_UI4", kDevices,
       [](Manager& m) {
         for (wia_doubles::Device& d : m.devices) d.info.otherKinds = true;
       },
       S_OK, CAMWIA_STEP_NONE, {kDevices[kCameraA], kDevices[kCameraB]}, 5, S_OK,
       kDevices[kCameraA].id},
      {"ReadMultiple says S_FALSE (no property there): no ID, left out", kDevices,
       [](Manager& m) { m.devices[kCameraA].info.readResult = S_FALSE; }, S_OK, CAMWIA_STEP_NONE,
       {kDevices[kCameraB]}, 5, S_OK, kDevices[kCameraB].id},
      {"Next says S_OK but hands out no device", kDevices,
       [](Manager& m) { m.nullAt = kCameraB; }, E_POINTER, CAMWIA_STEP_ENUMERATE, {}, 3, S_OK,
       kDevices[kCameraA].id},
  };
  for (const OddCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.rows);
    if (c.arrange) c.arrange(manager());
    const Listed listed = List(CAMWIA_LIST_CAMERAS);
    EXPECT_EQ(listed.hr, c.listHr);
    EXPECT_EQ(listed.step, c.listStep);
    EXPECT_EQ(manager().enumeration.nextCalls, c.read);
    if (c.listHr == S_OK) {
      ASSERT_EQ(listed.rows.size(), c.listed.size());
      for (size_t i = 0; i < c.listed.size(); ++i) EXPECT_TRUE(listed.rows[i] == c.listed[i]) << i;
    } else {
      EXPECT_EQ(listed.devices, kUntouchedList);
    }

    Fresh();
    if (c.arrange) c.arrange(manager());
    const Opened opened = Open(nullptr);
    EXPECT_EQ(opened.hr, c.openHr);
    const std::vector<std::wstring> created =
        c.created.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.created};
    EXPECT_TRUE(manager().created == created);
    if (opened.hr == S_OK) camwia_close_device(opened.device);
  }
}

class CamWiaNoCamera : public CamWia {
 protected:
  // A scanner, a camera without an ID (which cannot be opened) and a video device.
  CamWiaNoCamera()
      : CamWia({kDevices[kScanner], {L"", L"Nameless", L"", L"", 0x00020000}, kDevices[kVideo]}) {}
};

TEST_F(CamWiaNoCamera, ListsNoneAndOpensNone) {
  const Listed listed = List(CAMWIA_LIST_CAMERAS);
  EXPECT_EQ(listed.hr, S_OK);
  EXPECT_EQ(listed.count, 0u);
  EXPECT_EQ(listed.devices, nullptr);
  EXPECT_EQ(List(CAMWIA_LIST_ALL).count, 2u);  // the ID-less device is left out

  const Opened opened = Open(nullptr);
  EXPECT_EQ(opened.hr, CAMWIA_E_NO_CAMERA);
  EXPECT_EQ(opened.step, CAMWIA_STEP_ENUMERATE);
  EXPECT_EQ(opened.device, kUntouchedDevice);
  EXPECT_TRUE(manager().created.empty());
}

TEST_F(CamWia, RefusesBadArgumentsBeforeReachingWia) {
  CamWiaDevice* devices = kUntouchedList;
  uint32_t count = kUntouchedCount, step = kUntouchedStep;
  EXPECT_EQ(camwia_list_devices(CAMWIA_LIST_CAMERAS, nullptr, &count, &step), E_INVALIDARG);
  EXPECT_EQ(step, CAMWIA_STEP_NONE);
  EXPECT_EQ(camwia_list_devices(CAMWIA_LIST_CAMERAS, &devices, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(camwia_list_devices(2, &devices, &count, nullptr), E_INVALIDARG);
  EXPECT_EQ(devices, kUntouchedList);
  EXPECT_EQ(count, kUntouchedCount);

  IWiaItemExtras* device = kUntouchedDevice;
  EXPECT_EQ(camwia_open_device(nullptr, nullptr, &step), E_INVALIDARG);
  EXPECT_EQ(camwia_open_device(L"", &device, &step), E_INVALIDARG);
  EXPECT_EQ(device, kUntouchedDevice);
  EXPECT_EQ(platform.managersCreated, 0u);
}

// The library leaves each thread's COM as it found it: listing works in an STA, in the
// MTA and with no COM; opening in an STA or the MTA, and on a thread with no COM it says
// so without starting any.
TEST_F(CamWia, LeavesEveryThreadsComAsItFoundIt) {
  for (Com com : {Com::kNone, Com::kSta, Com::kMta}) {
    SCOPED_TRACE(com_thread::Name(com));
    OnThread(com, [&] {
      CamWiaDevice* devices = nullptr;
      uint32_t count = 0, step = kUntouchedStep;
      EXPECT_EQ(camwia_list_devices(CAMWIA_LIST_CAMERAS, &devices, &count, &step), S_OK);
      EXPECT_EQ(count, 2u);
      wia_doubles::FreeTaskBlock(devices);
      EXPECT_EQ(Apartment(), com);

      IWiaItemExtras* device = kUntouchedDevice;
      const HRESULT hr = camwia_open_device(nullptr, &device, &step);
      EXPECT_EQ(Apartment(), com);
      if (com == Com::kNone) {
        EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
        EXPECT_EQ(step, CAMWIA_STEP_COM);
        EXPECT_EQ(device, kUntouchedDevice);
      } else {
        EXPECT_EQ(hr, S_OK);
        camwia_close_device(device);
      }
    });
    EXPECT_TRUE(manager().Balanced());
  }
}

// Every allocation the library makes, failed in turn: E_OUTOFMEMORY, nothing handed out,
// everything released.
TEST_F(CamWia, SurvivesEachAllocationFailing) {
  const struct {
    const char* name;
    std::function<HRESULT(void** out)> call;
  } kCalls[] = {
      {"list", [](void** out) {
         uint32_t count = kUntouchedCount;
         return camwia_list_devices(CAMWIA_LIST_ALL, reinterpret_cast<CamWiaDevice**>(out),
                                    &count, nullptr);
       }},
      {"open the first camera", [](void** out) {
         return camwia_open_device(nullptr, reinterpret_cast<IWiaItemExtras**>(out), nullptr);
       }},
      {"open by ID", [](void** out) {
         return camwia_open_device(WIA_ID L"0002", reinterpret_cast<IWiaItemExtras**>(out),
                                   nullptr);
       }},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    int64_t failed = 0;
    for (int64_t failAt = 1; failAt < 10000; ++failAt) {
      void* out = kUntouchedList;
      HRESULT hr = S_OK;
      int64_t counted = 0;
      OnThread(Com::kMta, [&] {
        wia_doubles::ArmAllocations(failAt);
        hr = c.call(&out);
        counted = wia_doubles::AllocationsCounted();
        wia_doubles::DisarmAllocations();
      });
      if (counted < failAt) {  // nothing failed: the call ran to its end
        ASSERT_EQ(hr, S_OK);
        if (c.name[0] == 'l') wia_doubles::FreeTaskBlock(out);
        else camwia_close_device(static_cast<IWiaItemExtras*>(out));
        break;
      }
      ++failed;
      EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << failAt;
      EXPECT_EQ(out, kUntouchedList) << "allocation " << failAt;
      ASSERT_TRUE(manager().Balanced()) << "allocation " << failAt;
      ASSERT_EQ(platform.taskBlocksLive, 0);
    }
    EXPECT_GT(failed, 0);
  }
}

}  // namespace
