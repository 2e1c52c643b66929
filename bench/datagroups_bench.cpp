// Settings groups 1, 2 and 4 and the focus write, at the smallest short buffers. The
// group 1 read's physical floor verifies the block's sum and unpacks the camera's mask
// and fields into the record; a settings group write's packs and sums the record's block
// in the call; the focus write's encodes the caller's list itself, in a block it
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
  const auto call = [](const char* symbol, const char* library) {
    const auto f = library ? Load<PFN_nxl_GetCamDataGrp1>(library, symbol)
                           : LoadFloor<PFN_nxl_GetCamDataGrp1>(symbol);
    return [f](Grp1Fixture& x) { return f(&x.b.s, &x.group); };
  };
  const auto bytes = [](Grp1Fixture& f) { return f.b.Bytes() + BytesOf(&f.group); };
  AddCase(
      "GetCamDataGrp1/min", {2.0}, [] { return std::make_unique<Grp1Fixture>(); },
      call("nxl_GetCamDataGrp1", "NEXAL_GetCamDataGrp1"),
      call("floor_naive_GetCamDataGrp1", nullptr), call("floor_physical_GetCamDataGrp1", nullptr),
      [](Grp1Fixture&) {}, bytes, bytes);

  AddWriteCase("SetCamDataGrp1", "min", {2.0}, EveryField<CamDataGrp1>(0xFFFF));
  AddWriteCase("SetCamDataGrp2", "min", {2.0}, EveryField<CamDataGrp2>(0xFFFF));
  // Bits 14 and 15 have no field.
  AddWriteCase("SetCamDataGrp4", "min", {2.0}, EveryField<CamDataGrp4>(0x3FFF));

  // The list is the caller's, read in place; 20 entries with inline values is the
  // longest list the 255-byte data phase takes.
  for (uint32_t entries : {1u, 20u}) {
    auto list = std::make_shared<FocusList>(FocusListOf(entries));
    const std::string name = entries == 1 ? "1 entry" : std::to_string(entries) + " entries";
    AddWriteCase("SetCamDataGroupFocus", name, {entries == 1 ? 2.0 : 1.6}, list->list(), list);
  }
}

}  // namespace camsdk_bench
