// One simulated camera, three roads: in-process (its escape), over PTP/IP (camsim_listen
// and the PTP/IP transport on loopback) and over USB (plugged in through umockdev, the
// USB transport; the program runs under umockdev's preload). Every dataset a host reads
// comes out byte for byte the same on each, because each road takes the camera's one
// session path and its one encoder of each dataset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camptpip.h"
#include "camusb.h"
#include "loopback.h"
#include "sim/camera/camsim_object.h"
#include "sim/usb/usb_devices.h"

using namespace camsdk_ptpip_test;

namespace {

using Bytes = std::vector<uint8_t>;
using UsbTransport = std::unique_ptr<CamUsb, decltype(&camusb_close)>;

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

  Server server(camsim_listen(camera.get(), "127.0.0.1", 0), camsim_server_stop);
  ASSERT_NE(server, nullptr);
  CamPtpIp* ptpip = nullptr;
  const std::string address = "127.0.0.1:" + std::to_string(camsim_server_port(server.get()));
  ASSERT_EQ(camptpip_connect(address.c_str(), 5000, &ptpip), S_OK);
  Transport overPtpIp(ptpip, camptpip_close);

  camsim::UsbDevices devices;
  ASSERT_TRUE(devices.ok()) << devices.error();
  ASSERT_GE(devices.Plug(*camera, "SIM0001"), 0) << devices.error();
  CamUsb* usb = nullptr;
  ASSERT_EQ(camusb_open(0, 0, nullptr, 0, &usb), S_OK);
  UsbTransport overUsb(usb, camusb_close);

  const auto inProcess = Datasets(camsim_device(camera.get()), properties);
  ASSERT_EQ(inProcess.size(), 4 + 7 + properties.size());  // 5 files and 2 captured
  struct Road {
    const char* name;
    void* device;
  } roads[] = {{"PTP/IP", camptpip_device(overPtpIp.get())}, {"USB", camusb_device(overUsb.get())}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const auto got = Datasets(road.device, properties);
    ASSERT_EQ(got.size(), inProcess.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, inProcess[i].first);
      EXPECT_EQ(got[i].second, inProcess[i].second) << got[i].first << " differs";
    }
  }
}

}  // namespace
