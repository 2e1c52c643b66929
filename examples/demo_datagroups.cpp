// Settings groups 1, 2 and 4: a group 1 write and its read back, and the two write-only
// groups. Each record is printed as a table of the fields its mask marks.
#include <cstring>
#include <span>

#include "demo_host.h"

namespace camsdk_demo {
namespace {

// The byte size of each group's field of mask bit 0, 1, ... as include/camsdk.h lays
// the records out.
constexpr uint8_t kGroup1Sizes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1};
constexpr uint8_t kGroup2Sizes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr uint8_t kGroup4Sizes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 1, 1};

// The record's mask, then a row per marked field: its bit, size and bytes in record order.
template <class Record>
void PrintGroup(const char* title, const Record& record, std::span<const uint8_t> sizes) {
  uint8_t bytes[sizeof(Record)];
  std::memcpy(bytes, &record, sizeof bytes);
  std::printf("  %s: mask 0x%04X\n", title, record.mask);
  std::printf("    %-4s %-5s %s\n", "bit", "bytes", "value (record order)");
  size_t at = sizeof record.mask;
  for (size_t bit = 0; bit < sizes.size(); at += sizes[bit], ++bit) {
    if (!((record.mask >> bit) & 1u)) continue;
    std::printf("    %-4zu %-5u", bit, sizes[bit]);
    for (size_t i = 0; i < sizes[bit]; ++i) std::printf(" %02X", bytes[at + i]);
    std::printf("\n");
  }
}

// The fields (every byte after the mask) of two records are the same.
template <class Record>
bool SameFields(const Record& a, const Record& b) {
  return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + sizeof a.mask,
                     reinterpret_cast<const uint8_t*>(&b) + sizeof b.mask,
                     sizeof a - sizeof a.mask) == 0;
}

}  // namespace

bool DemoSetGroup1(DemoHost& host) {
  auto set = host.Load<PFN_nxl_SetCamDataGrp1>("NEXAL_SetCamDataGrp1", "nxl_SetCamDataGrp1");
  if (!set) return false;
  CamDataGrp1 written = {};
  written.mask = 0x0A01;  // fields 0, 9 and 11
  written.field0 = 0x2A;
  written.field9 = 0x1234;
  written.field11 = 0xBEEF;
  written.field12 = 0x77;  // bit 12 is clear: not sent
  host.Before();
  const HRESULT hr = set(&host.session, &written);
  if (!host.Check("nxl_SetCamDataGrp1(mask 0x0A01)", hr)) return false;
  if (hr != S_OK) return true;
  if (!host.Simulated()) return true;  // a real camera: nothing to read back
  CamDataGrp1 held;
  camsim_group1(host.camera, &held);
  PrintGroup("camera holds", held, kGroup1Sizes);
  return held.mask == written.mask && held.field0 == 0x2A && held.field9 == 0x1234 &&
         held.field11 == 0xBEEF && held.field12 == 0;
}

bool DemoGetGroup1(DemoHost& host) {
  auto get = host.Load<PFN_nxl_GetCamDataGrp1>("NEXAL_GetCamDataGrp1", "nxl_GetCamDataGrp1");
  if (!get) return false;
  CamDataGrp1 read, before;
  std::memset(&read, 0xEE, sizeof read);
  before = read;
  host.Before();
  const HRESULT hr = get(&host.session, &read);
  if (!host.Check("nxl_GetCamDataGrp1", hr)) return false;
  if (hr != S_OK) return std::memcmp(&read, &before, sizeof read) == 0;
  PrintGroup("record", read, kGroup1Sizes);
  if (!host.Simulated()) return true;  // a real camera: nothing to read back
  // The camera answers with every field it holds.
  CamDataGrp1 held;
  camsim_group1(host.camera, &held);
  return read.mask == 0xFFFF && SameFields(read, held);
}

bool DemoSetGroup2(DemoHost& host) {
  auto set = host.Load<PFN_nxl_SetCamDataGrp2>("NEXAL_SetCamDataGrp2", "nxl_SetCamDataGrp2");
  if (!set) return false;
  CamDataGrp2 group = {};
  group.mask = 0x8005;  // fields 0, 2 and 15: a 7-byte block
  group.field[0] = 0x01;
  group.field[2] = 0x03;
  group.field[15] = 0x10;
  host.Before();
  const HRESULT hr = set(&host.session, &group);
  if (!host.Check("nxl_SetCamDataGrp2(mask 0x8005)", hr)) return false;
  if (hr != S_OK) return true;
  if (!host.Simulated()) return true;  // a real camera: nothing to read back
  CamDataGrp2 held;
  camsim_group2(host.camera, &held);
  PrintGroup("camera holds", held, kGroup2Sizes);
  return host.session.lastCommandLength == CAM_COMMAND_HEADER_SIZE + 7 && held.mask == group.mask &&
         SameFields(held, group);
}

bool DemoSetGroup4(DemoHost& host) {
  auto set = host.Load<PFN_nxl_SetCamDataGrp4>("NEXAL_SetCamDataGrp4", "nxl_SetCamDataGrp4");
  if (!set) return false;
  CamDataGrp4 group = {};
  group.mask = 0x0800;  // field 11, six bytes
  const uint8_t value[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::memcpy(group.field11, value, sizeof value);
  host.Before();
  const HRESULT hr = set(&host.session, &group);
  if (!host.Check("nxl_SetCamDataGrp4(mask 0x0800)", hr)) return false;
  if (hr != S_OK) return true;
  if (!host.Simulated()) return true;  // a real camera: nothing to read back
  CamDataGrp4 held;
  camsim_group4(host.camera, &held);
  PrintGroup("camera holds", held, kGroup4Sizes);
  return held.mask == group.mask && SameFields(held, group);
}

}  // namespace camsdk_demo
