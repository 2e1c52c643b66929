// Settings groups 1, 2 and 4: a group 1 write and its read back, and the two write-only
// groups.
#include <cstring>

#include "demo_host.h"

namespace camsdk_demo {
namespace {

void PrintGroup1(const CamDataGrp1& g) {
  std::printf("  record: mask 0x%04X, fields 0-8", g.mask);
  for (uint8_t f : {g.field0, g.field1, g.field2, g.field3, g.field4, g.field5, g.field6,
                    g.field7, g.field8})
    std::printf(" %02X", f);
  std::printf(", field9 0x%04X, field10 %02X, field11 0x%04X, fields 12-15 %02X %02X %02X %02X\n",
              g.field9, g.field10, g.field11, g.field12, g.field13, g.field14, g.field15);
}

}  // namespace

bool DemoDataGroup1(DemoHost& host) {
  auto set = host.Load<PFN_nxl_SetCamDataGrp1>("NEXAL_SetCamDataGrp1", "nxl_SetCamDataGrp1");
  auto get = host.Load<PFN_nxl_GetCamDataGrp1>("NEXAL_GetCamDataGrp1", "nxl_GetCamDataGrp1");
  if (!set || !get) return false;

  CamDataGrp1 written = {};
  written.mask = 0x0A01;  // fields 0, 9 and 11
  written.field0 = 0x2A;
  written.field9 = 0x1234;
  written.field11 = 0xBEEF;
  written.field12 = 0x77;  // bit 12 is clear: not sent
  const HRESULT hr = set(&host.session, &written);
  host.Report("nxl_SetCamDataGrp1(mask 0x0A01)", hr);

  CamDataGrp1 read;
  std::memset(&read, 0xEE, sizeof read);
  const HRESULT back = get(&host.session, &read);
  std::printf("nxl_GetCamDataGrp1 -> %s\n", camsdk_host::ResultName(back).c_str());
  PrintGroup1(read);
  return hr == S_OK && back == S_OK && read.mask == 0xFFFF && read.field0 == 0x2A &&
         read.field9 == 0x1234 && read.field11 == 0xBEEF && read.field12 == 0;
}

bool DemoDataGroup2(DemoHost& host) {
  auto set = host.Load<PFN_nxl_SetCamDataGrp2>("NEXAL_SetCamDataGrp2", "nxl_SetCamDataGrp2");
  if (!set) return false;
  CamDataGrp2 group = {};
  group.mask = 0x8005;  // fields 0, 2 and 15: a 7-byte block
  group.field[0] = 0x01;
  group.field[2] = 0x03;
  group.field[15] = 0x10;
  const HRESULT hr = set(&host.session, &group);
  host.Report("nxl_SetCamDataGrp2(mask 0x8005)", hr);
  const CamDataGrp2& held = host.camera.state.group2;
  std::printf("  camera: fields 0, 2, 15 = %02X %02X %02X\n", held.field[0], held.field[2],
              held.field[15]);
  return hr == S_OK && host.session.lastCommandLength == 38 + 7 && held.field[15] == 0x10;
}

bool DemoDataGroup4(DemoHost& host) {
  auto set = host.Load<PFN_nxl_SetCamDataGrp4>("NEXAL_SetCamDataGrp4", "nxl_SetCamDataGrp4");
  if (!set) return false;
  CamDataGrp4 group = {};
  group.mask = 0x0800;  // field 11, six bytes
  const uint8_t value[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::memcpy(group.field11, value, sizeof value);
  const HRESULT hr = set(&host.session, &group);
  host.Report("nxl_SetCamDataGrp4(mask 0x0800)", hr);
  const CamDataGrp4& held = host.camera.state.group4;
  std::printf("  camera: field11 =");
  for (uint8_t b : held.field11) std::printf(" %02X", b);
  std::printf("\n");
  return hr == S_OK && std::memcmp(held.field11, value, sizeof value) == 0;
}

}  // namespace camsdk_demo
