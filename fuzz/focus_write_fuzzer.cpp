// nxl_SetCamDataGroupFocus with any caller list: counts, types, null values, value sizes
// near 255 bytes and near 2^32. The result must be exactly what the header promises,
// decided here from the list itself; a refused list is never sent, an accepted one is
// sent as a block of its encoded size, and nothing is leaked on any path.
#include <cstring>
#include <vector>

#include "fuzzed_camera.h"

using namespace camsdk_fuzz;

namespace {

constexpr uint64_t kElementSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr size_t kMostValueBytes = 320;  // past 255, so a value larger is refused unread

// The caller's list, taken from the input. Each value holds exactly its s bytes when s is
// small; a larger value gets a single byte, which the SDK must refuse before reading.
struct CallerList {
  std::vector<TagEntry> entries;
  std::vector<std::unique_ptr<uint8_t[]>> values;
  TagEntryList list = {};
};

uint32_t ElementCount(FuzzInput& in, uint16_t type) {
  const uint8_t choice = in.Byte();
  const uint64_t element = type < 13 && kElementSizes[type] ? kElementSizes[type] : 1;
  switch (choice % 4) {
    case 0: return choice / 4;                                        // small
    case 1: return static_cast<uint32_t>((255 - (choice % 16)) / element);  // near 255 bytes
    case 2: return static_cast<uint32_t>((0x100000000ull - (choice / 4)) / element);  // near 2^32
    default: return in.U32();
  }
}

void Build(FuzzInput& in, CallerList& c) {
  const uint8_t count = in.Byte() % 32;
  const bool nullEntries = in.Byte() == 0xFF;
  c.entries.resize(count);
  for (TagEntry& e : c.entries) {
    e.tag = static_cast<uint16_t>(in.U32());
    e.type = in.Byte() % 16;
    e.count = ElementCount(in, e.type);
    const bool nullValue = in.Byte() == 0xFF;
    const uint64_t s = e.type < 13 ? kElementSizes[e.type] * e.count : 0;
    if (!nullValue) {
      const size_t n = s <= kMostValueBytes ? static_cast<size_t>(s) : 1;
      c.values.emplace_back(new uint8_t[n]);
      std::memset(c.values.back().get(), 0x5A, n);
      e.value = c.values.back().get();
    }
  }
  c.list.count = count;
  c.list.entries = nullEntries ? nullptr : c.entries.data();
}

// What the header promises for this list before anything is sent: E_INVALIDARG,
// E_OUTOFMEMORY, or S_OK to mean "encoded and sent" with the block size in *size.
HRESULT Expected(const TagEntryList& list, uint64_t* size) {
  if (list.count > 0 && list.entries == nullptr) return E_INVALIDARG;
  uint64_t t = 13;
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& e = list.entries[i];
    if (e.type >= 13) return E_INVALIDARG;
    const uint64_t s = kElementSizes[e.type] * e.count;
    if (s > 0 && e.value == nullptr) return E_INVALIDARG;
    t += 12 + (s > 4 ? s : 0);
  }
  if (t > 0xFFFFFFFFull) return E_OUTOFMEMORY;
  if (t > 255) return E_INVALIDARG;
  *size = t;
  return S_OK;
}

}  // namespace

CAMSDK_FUZZ_TARGET(focus_write_fuzzer) {
  // Control bytes: the camera's, then the list: count (1), null entries (1: 0xFF), and
  // per entry tag (4), type (1), count choice (1, sometimes 4 more), null value (1).
  FuzzInput in(data, size);
  FuzzedCamera camera(in);
  CallerList caller;
  Build(in, caller);
  camera.TakeResponse(in);

  uint64_t blockSize = 0;
  const HRESULT expected = Expected(caller.list, &blockSize);
  camera.ArmAllocator();
  const HRESULT hr = CAMSDK_FUZZ_CALL(SetCamDataGroupFocus)(&camera.session, &caller.list);
  out.Value("hr", static_cast<uint32_t>(hr));
  camera.RecordExchange(out);
  FUZZ_CHECK(camsdk_test_alloc_live() == 0);
  if (expected == S_OK && camera.AllocationFailed()) {
    FUZZ_CHECK(hr == E_OUTOFMEMORY);  // the block's allocation failed: nothing sent
    FUZZ_CHECK(camera.calls == 0);
    return;
  }
  if (expected != S_OK) {
    FUZZ_CHECK(hr == expected);
    FUZZ_CHECK(camera.calls == 0);
    return;
  }
  if (camera.calls == 0) {  // the short pair could not carry the block
    FUZZ_CHECK(hr == E_FAIL);
    return;
  }
  FUZZ_CHECK(camera.calls == 1);
  FUZZ_CHECK(camera.lastCommand.size() == 38 + blockSize);
  const uint8_t* block = camera.lastCommand.data() + 38;
  FUZZ_CHECK(block[0] + (block[1] << 8) + (block[2] << 16) + (uint64_t{block[3]} << 24) == blockSize - 4);
  uint8_t sum = 0;
  for (uint64_t i = 0; i + 1 < blockSize; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  FUZZ_CHECK(block[blockSize - 1] == sum);
}
