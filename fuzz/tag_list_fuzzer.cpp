// nxl_GetCamDataGroupMovie and nxl_ConfigAPI against any answer: a failure leaves the
// caller's list byte-identical and holds nothing; a success hands over a list whose every
// value block is exactly count x element size bytes (AddressSanitizer checks each read),
// which frees cleanly, and beside which nothing was allocated. Whatever the answer, the
// call never allocates more than the values' bound, 16 x (len + 4) + 1 MiB, plus the
// entry array and the inline values.
//
// The call's work grows with the answer (summed, checked entry by entry, copied), so
// most inputs run on a long response buffer of 1 KiB (the simulated camera's answers
// take 110 bytes) or at most 4 KiB, where the bound is checked in proportion: a 4 KiB
// answer could ask for 1.37 MB of shared values, and the bound holds it to 1.11 MB. One class of inputs (the buffer choice kLargeLong,
// see FuzzedCamera) keeps the buffer of up to 1 MiB + 64, where answers reach the bound's
// 1 MiB allowance by their own size. Its seeds (fuzz/corpus/tag_list_fuzzer_large) are
// replayed on every platform but not fuzzed from: they cost a millisecond a run each.
#include <cstring>

#include "fuzzed_camera.h"

using namespace camsdk_fuzz;

namespace {

constexpr uint8_t kElementSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// The usual long response buffer, and the most an ordinary input chooses.
constexpr LongResponseSizes kLongSizes = {1024, 4096};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// What a call may allocate in all for this response: nothing unless the read data hold
// len and n; else the values' bound, the entry array and up to 4 bytes per inline value.
uint64_t MostAllocated(const std::vector<uint8_t>& response) {
  if (response.size() < 30 + 8) return 0;
  const int32_t len = static_cast<int32_t>(Le32(response, 30));
  if (len < 0) return 0;
  const uint64_t n = Le32(response, 34);
  return 16 * (static_cast<uint64_t>(len) + 4) + (uint64_t{1} << 20) + n * (sizeof(TagEntry) + 4);
}

// Sets len to what the read data hold before their last byte, and that byte to their
// checksum, so that the checks past the checksum are reached more often than by chance.
void Seal(std::vector<uint8_t>& response) {
  if (response.size() < 30 + 5) return;
  const uint32_t len = static_cast<uint32_t>(response.size() - 30 - 5);
  for (int i = 0; i < 4; ++i) response[30 + i] = static_cast<uint8_t>(len >> (8 * i));
  response.back() = SumOf(response.data() + 30, response.size() - 31);
}

void CheckRecordAndFree(const TagEntryList& list, Record& out) {
  FUZZ_CHECK(list.count > 0 && list.entries != nullptr);
  out.Value("count", list.count);
  uint64_t held = uint64_t{sizeof(TagEntry)} * list.count;  // what the list accounts for
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& e = list.entries[i];
    out.Value("tag", e.tag);
    out.Value("type", e.type);
    out.Value("elements", e.count);
    if (e.count == 0 || e.type >= 13) {  // skipped: all zero, no value
      FUZZ_CHECK(e.tag == 0 && e.type == 0 && e.count == 0 && e.value == nullptr);
      continue;
    }
    FUZZ_CHECK(e.value != nullptr);
    const size_t size = static_cast<size_t>(kElementSizes[e.type]) * e.count;
    out.Bytes("value", e.value, size);  // reads every byte
    held += size;
    camsdk_test_free(e.value);
  }
  FUZZ_CHECK(static_cast<uint64_t>(camsdk_test_alloc_bytes()) == held);
  camsdk_test_free(list.entries);
}

}  // namespace

CAMSDK_FUZZ_TARGET(tag_list_fuzzer) {
  // Control bytes: the camera's, then which read (bit 0: the configuration list) and
  // whether the response is sealed (bit 1).
  FuzzInput in(data, size);
  FuzzedCamera camera(in, kLongSizes);
  const uint8_t choice = in.Byte();
  const bool config = choice & 1;
  camera.TakeResponse(in);
  if (choice & 2) Seal(camera.response());

  TagEntry sentinel = {};
  const TagEntryList before = {0xDEADBEEF, &sentinel};
  TagEntryList list = before;
  camera.ArmAllocator();
  const HRESULT hr = config ? CAMSDK_FUZZ_CALL(ConfigAPI)(&camera.session, &list)
                            : CAMSDK_FUZZ_CALL(GetCamDataGroupMovie)(&camera.session, &list);
  out.Value("hr", static_cast<uint32_t>(hr));
  FUZZ_CHECK(static_cast<uint64_t>(camsdk_test_alloc_bytes()) <= MostAllocated(camera.response()));
  camera.RecordExchange(out);
  if (hr != S_OK) {
    FUZZ_CHECK(Same(&before, &list, sizeof list));
    FUZZ_CHECK(camsdk_test_alloc_live() == 0);
    return;
  }
  CheckRecordAndFree(list, out);
  FUZZ_CHECK(camsdk_test_alloc_live() == 0);
}

#if defined(CAMSDK_REPLAY)
// The large class's seeds, replayed through the same target.
[[maybe_unused]] static const bool tag_list_fuzzer_large_registered =
    camsdk_fuzz::Register("tag_list_fuzzer_large", tag_list_fuzzer_run);
#endif
