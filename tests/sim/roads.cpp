// One simulated camera, three roads: in-process (its escape), over PTP/IP (camsim_listen
// and the PTP/IP transport on loopback) and over USB (plugged in through umockdev, the
// USB transport; the program runs under umockdev's preload). Every dataset a host reads
// comes out byte for byte the same on each, because each road takes the camera's one
// session path and its one encoder of each dataset.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "camptpip.h"
#include "camusb.h"
#include "tests/ptpip/loopback.h"
#include "sim/camera/camsim_object.h"
#include "sim/usb/usb_devices.h"

using namespace camsdk_ptpip_test;

namespace {

using Bytes = std::vector<uint8_t>;
using UsbTransport = std::unique_ptr<CamUsb, decltype(&camusb_close)>;

// One camera served over PTP/IP on loopback and plugged in on USB, a transport open on
// each.
struct Roads {
  CamSim* camera;
  Server server{nullptr, camsim_server_stop};
  Transport ptpip{nullptr, camptpip_close};
  camsim::UsbDevices devices;
  UsbTransport usb{nullptr, camusb_close};

  explicit Roads(CamSim* c) : camera(c) {}
  void Open() {
    server.reset(camsim_listen(camera, "127.0.0.1", 0));
    ASSERT_NE(server, nullptr);
    CamPtpIp* t = nullptr;
    const std::string address = "127.0.0.1:" + std::to_string(camsim_server_port(server.get()));
    ASSERT_EQ(camptpip_connect(address.c_str(), 5000, &t), S_OK);
    ptpip.reset(t);
    ASSERT_TRUE(devices.ok()) << devices.error();
    ASSERT_GE(devices.Plug(*camera, "SIM0001"), 0) << devices.error();
    CamUsb* u = nullptr;
    ASSERT_EQ(camusb_open(0, 0, nullptr, 0, &u), S_OK);
    usb.reset(u);
  }
};

// What a host reads of the camera: its DeviceInfo, the StorageInfo of each storage, the
// ObjectInfo of each object, the description of each property, each by its name.
std::vector<std::pair<std::string, Bytes>> Datasets(void* device, const std::vector<uint16_t>& properties) {
  std::vector<std::pair<std::string, Bytes>> read;
  Raw r;
  const auto get = [&](const std::string& name, uint16_t opCode, std::vector<uint32_t> params) {
    EXPECT_EQ(Call(device, opCode, std::move(params), CAM_NEXT_PHASE_READ, r, 1 << 16), S_OK) << name;
    EXPECT_EQ(r.code, 0x2001) << name;
    read.emplace_back(name, r.data);
    return r.data;
  };
  const auto u32s = [](const Bytes& array) {  // a PTP array of 32-bit elements
    std::vector<uint32_t> values;
    for (size_t at = 4; at + 4 <= array.size(); at += 4)
      values.push_back(array[at] | array[at + 1] << 8 | array[at + 2] << 16 | uint32_t{array[at + 3]} << 24);
    return values;
  };
  get("DeviceInfo", 0x1001, {});
  for (uint32_t storage : u32s(get("StorageIDs", 0x1004, {})))
    get("StorageInfo " + std::to_string(storage), 0x1005, {storage});
  for (uint32_t handle : u32s(get("ObjectHandles", 0x1007, {0xFFFFFFFF})))
    get("ObjectInfo " + std::to_string(handle), 0x1008, {handle});
  for (uint16_t code : properties) get("DevicePropDesc " + std::to_string(code), 0x1014, {code});
  return read;
}

TEST(SimRoads, EveryDatasetIsTheSameOnEveryRoad) {
  Camera camera = NewCamera();
  std::vector<uint16_t> properties;
  for (const camsim::SimProperty& p : camsim::DefaultProperties()) properties.push_back(p.code);
  camsim_capture_behaviour(camera.get(), CAMSIM_CAPTURE_OBJECTS, 2);
  {  // a capture's objects besides the files
    Raw r;
    ASSERT_EQ(Call(camsim_device(camera.get()), 0x100E, {}, CAM_NEXT_PHASE_NONE, r), S_OK);
    ASSERT_EQ(r.code, 0x2001);
  }

  Roads roads(camera.get());
  ASSERT_NO_FATAL_FAILURE(roads.Open());

  const auto inProcess = Datasets(camsim_device(camera.get()), properties);
  ASSERT_EQ(inProcess.size(), 4 + 7 + properties.size());  // 5 files and 2 captured
  struct Road {
    const char* name;
    void* device;
  } others[] = {{"PTP/IP", camptpip_device(roads.ptpip.get())}, {"USB", camusb_device(roads.usb.get())}};
  for (const Road& road : others) {
    SCOPED_TRACE(road.name);
    const auto got = Datasets(road.device, properties);
    ASSERT_EQ(got.size(), inProcess.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, inProcess[i].first);
      EXPECT_EQ(got[i].second, inProcess[i].second) << got[i].first << " differs";
    }
  }
}

// The capture behaviours a tethering host must cope with reach every road's host alike:
// a capture made in-process shows as two ObjectAdded, a duplicate and CaptureComplete to
// the in-process reader, to the PTP/IP host and to the USB host; the timer's
// CaptureComplete comes to each of them with no transaction behind it.
TEST(SimRoads, CaptureEventsReachTheHostOfEveryRoad) {
  Camera camera = NewCamera();
  Roads opened(camera.get());
  ASSERT_NO_FATAL_FAILURE(opened.Open());

  struct Road {
    const char* name;
    std::function<HRESULT(CamEvent*, uint32_t)> read;
  } roads[] = {
      {"in-process", [&](CamEvent* e, uint32_t ms) { return camsim_read_event(camera.get(), e, ms); }},
      {"PTP/IP", [&](CamEvent* e, uint32_t ms) { return camptpip_read_event(opened.ptpip.get(), e, ms); }},
      {"USB", [&](CamEvent* e, uint32_t ms) { return camusb_read_event(opened.usb.get(), e, ms); }},
  };
  camsim_capture_behaviour(camera.get(), CAMSIM_CAPTURE_OBJECTS, 2);
  camsim_capture_behaviour(camera.get(), CAMSIM_CAPTURE_DUPLICATE_ADDED, 1);
  Raw r;
  ASSERT_EQ(Call(camsim_device(camera.get()), 0x100E, {}, CAM_NEXT_PHASE_NONE, r), S_OK);
  const std::vector<std::pair<uint16_t, uint32_t>> expected = {
      {0x4002, 6}, {0x4002, 7}, {0x4002, 6}, {0x400D, 0}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    for (auto [code, param] : expected) {
      CamEvent e = {};
      ASSERT_EQ(road.read(&e, 5000), S_OK);
      EXPECT_EQ(e.code, code);
      EXPECT_EQ(e.params[0], param);
    }
  }

  camsim_capture_behaviour(camera.get(), CAMSIM_CAPTURE_COMPLETE_EVERY_MS, 100);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    CamEvent e = {};
    ASSERT_EQ(road.read(&e, 5000), S_OK);
    EXPECT_EQ(e.code, 0x400D);
    EXPECT_EQ(e.numParams, 0u);
    EXPECT_EQ(e.transactionId, 0xFFFFFFFFu);
  }
}

}  // namespace
