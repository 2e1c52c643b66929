// nxl_GetCamDataGrp1 against any answer: a failure leaves the record byte-identical;
// S_FALSE sets only the mask, to 0; S_OK changes the mask and only the fields it marks.
#include <cstring>

#include "fuzzed_camera.h"

using namespace camsdk_fuzz;

namespace {

// Where field i of CamDataGrp1 lies and how long it is.
constexpr uint8_t kFieldSizes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1};

bool UnmarkedFieldsKept(const CamDataGrp1& before, const CamDataGrp1& after) {
  const auto* b = reinterpret_cast<const uint8_t*>(&before);
  const auto* a = reinterpret_cast<const uint8_t*>(&after);
  size_t at = sizeof after.mask;
  for (int i = 0; i < 16; ++i) {
    if (!(after.mask & (1u << i)) && !Same(b + at, a + at, kFieldSizes[i])) return false;
    at += kFieldSizes[i];
  }
  return at == sizeof(CamDataGrp1);
}

}  // namespace

CAMSDK_FUZZ_TARGET(data_group1_fuzzer) {
  // Control bytes: the camera's, then the record's earlier contents (1).
  FuzzInput in(data, size);
  FuzzedCamera camera(in);
  const uint8_t fill = in.Byte();
  camera.TakeResponse(in);

  std::unique_ptr<CamDataGrp1> group(new CamDataGrp1);
  std::memset(group.get(), fill, sizeof *group);
  const CamDataGrp1 before = *group;

  camera.ArmAllocator();
  const HRESULT hr = CAMSDK_FUZZ_CALL(GetCamDataGrp1)(&camera.session, group.get());
  out.Value("hr", static_cast<uint32_t>(hr));
  out.Bytes("group", group.get(), sizeof *group);
  camera.RecordExchange(out);
  FUZZ_CHECK(camsdk_test_alloc_calls() == 0);
  if (FAILED(hr)) {
    FUZZ_CHECK(Same(&before, group.get(), sizeof before));
  } else if (hr != S_OK) {
    FUZZ_CHECK(group->mask == 0);
    FUZZ_CHECK(Same(reinterpret_cast<const uint8_t*>(&before) + 2,
                    reinterpret_cast<const uint8_t*>(group.get()) + 2, sizeof before - 2));
  } else {
    FUZZ_CHECK(UnmarkedFieldsKept(before, *group));
  }
}
