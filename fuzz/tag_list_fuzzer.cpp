// nxl_GetCamDataGroupMovie and nxl_ConfigAPI against any answer: a failure leaves the
// caller's list byte-identical and holds nothing; a success hands over a list whose every
// value block is exactly count x element size bytes (AddressSanitizer checks each read)
// and which frees cleanly (LeakSanitizer checks that nothing else is held).
#include <cstring>

#include "fuzzed_camera.h"

using namespace camsdk_fuzz;

namespace {

constexpr uint8_t kElementSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

void CheckAndFree(const TagEntryList& list) {
  FUZZ_CHECK(list.count > 0 && list.entries != nullptr);
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& e = list.entries[i];
    if (e.count == 0 || e.type >= 13) {  // skipped: all zero, no value
      FUZZ_CHECK(e.tag == 0 && e.type == 0 && e.count == 0 && e.value == nullptr);
      continue;
    }
    FUZZ_CHECK(e.value != nullptr);
    const size_t size = static_cast<size_t>(kElementSizes[e.type]) * e.count;
    volatile uint8_t sink = 0;
    for (size_t b = 0; b < size; ++b) sink = sink + static_cast<const uint8_t*>(e.value)[b];
    CoTaskMemFree(e.value);
  }
  CoTaskMemFree(list.entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Control bytes: the camera's, then which read (1: odd for the configuration list).
  FuzzInput in(data, size);
  FuzzedCamera camera(in);
  const bool config = in.Bool();
  camera.TakeResponse(in);

  TagEntry sentinel = {};
  const TagEntryList before = {0xDEADBEEF, &sentinel};
  TagEntryList list = before;
  const HRESULT hr = config ? nxl_ConfigAPI(&camera.session, &list)
                            : nxl_GetCamDataGroupMovie(&camera.session, &list);
  if (hr != S_OK) {
    FUZZ_CHECK(Same(&before, &list, sizeof list));
    return 0;
  }
  CheckAndFree(list);
  return 0;
}
