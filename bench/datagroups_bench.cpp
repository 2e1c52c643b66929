// Settings groups 1, 2 and 4 and the focus write, at the smallest short buffers. The
// group 1 read's physical floor copies the camera's mask and fields into the record; a
// settings group write's places the block the SDK sends, encoded in advance (a copy of
// the record's bytes); the focus write's encodes the caller's list itself, in a block it
// allocates from the task allocator and frees again, as the call must.
#include <cstring>

#include "answers.h"
#include "write_case.h"

namespace camsdk_bench {
namespace {

template <class Record>
Record EveryField(uint16_t mask) {
  Record record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(0x21 + i);
  record.mask = mask;
  return record;
}

struct Grp1Fixture {
  Grp1Fixture() { b.device.AnswerWith(Grp1Answer()); }
  BenchSession b;
  CamDataGrp1 group = {};
};

}  // namespace

void AddDataGroupCases() {
  // Every field present: the record takes the mask and all 18 field bytes.
  const auto get1 = Load<PFN_nxl_GetCamDataGrp1>("NEXAL_GetCamDataGrp1", "nxl_GetCamDataGrp1");
  const auto naiveGet1 = LoadFloor<PFN_nxl_GetCamDataGrp1>("floor_naive_GetCamDataGrp1");
  const auto floorGet1 = LoadFloor<PFN_floor_grp1>("floor_physical_grp1");
  AddCase(
      "GetCamDataGrp1/min", [] { return std::make_unique<Grp1Fixture>(); },
      [get1](Grp1Fixture& f) { return get1(&f.b.s, &f.group); },
      [naiveGet1](Grp1Fixture& f) { return naiveGet1(&f.b.s, &f.group); },
      [floorGet1](Grp1Fixture& f) { floorGet1(&f.b.s, &f.group, kGrp1RecordAt); },
      [](Grp1Fixture&) {}, [](Grp1Fixture& f) { return f.b.Bytes() + BytesOf(&f.group); },
      [](Grp1Fixture& f) { return f.b.Bytes() + BytesOf(&f.group); });

  const auto group1 = EveryField<CamDataGrp1>(0xFFFF);
  AddWriteCase<CamDataGrp1>(
      "SetCamDataGrp1/min", Load<PFN_nxl_SetCamDataGrp1>("NEXAL_SetCamDataGrp1", "nxl_SetCamDataGrp1"),
      LoadFloor<PFN_nxl_SetCamDataGrp1>("floor_naive_SetCamDataGrp1"), group1,
      PlacedBlock(0x9016, FullGroupBlock(group1, 22)));
  const auto group2 = EveryField<CamDataGrp2>(0xFFFF);
  AddWriteCase<CamDataGrp2>(
      "SetCamDataGrp2/min", Load<PFN_nxl_SetCamDataGrp2>("NEXAL_SetCamDataGrp2", "nxl_SetCamDataGrp2"),
      LoadFloor<PFN_nxl_SetCamDataGrp2>("floor_naive_SetCamDataGrp2"), group2,
      PlacedBlock(0x9017, FullGroupBlock(group2, 20)));
  const auto group4 = EveryField<CamDataGrp4>(0x3FFF);  // bits 14 and 15 have no field
  AddWriteCase<CamDataGrp4>(
      "SetCamDataGrp4/min", Load<PFN_nxl_SetCamDataGrp4>("NEXAL_SetCamDataGrp4", "nxl_SetCamDataGrp4"),
      LoadFloor<PFN_nxl_SetCamDataGrp4>("floor_naive_SetCamDataGrp4"), group4,
      PlacedBlock(0x9024, FullGroupBlock(group4, 23)));

  // The list is the caller's, read in place; 20 entries with inline values is the
  // longest list the 255-byte data phase takes.
  const auto focus = Load<PFN_nxl_SetCamDataGroupFocus>("NEXAL_SetCamDataGroupFocus",
                                                        "nxl_SetCamDataGroupFocus");
  const auto naiveFocus = LoadFloor<PFN_nxl_SetCamDataGroupFocus>("floor_naive_SetCamDataGroupFocus");
  const auto floorFocus = LoadFloor<PFN_floor_focus>("floor_physical_focus");
  for (uint32_t entries : {1u, 20u}) {
    auto list = std::make_shared<FocusList>(FocusListOf(entries));
    const std::string name = entries == 1 ? "1 entry" : std::to_string(entries) + " entries";
    AddWriteCase<TagEntryList>(
        "SetCamDataGroupFocus/" + name, focus, naiveFocus, list->list(),
        // Holds `list`, whose entries and values the case's TagEntryList points into.
        [floorFocus, list](CamSession* s, const TagEntryList& caller) { floorFocus(s, &caller); });
  }
}

}  // namespace camsdk_bench
