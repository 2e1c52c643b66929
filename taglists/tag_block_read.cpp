// Reading a received TagBlock. A camera's answer is outside input: the whole block is
// checked against the bytes received before anything is allocated, then the list is built
// aside and handed to the caller only once it is complete.
#include <algorithm>

#include "core/checked_block.h"
#include "taglists/tag_block.h"

namespace camsdk {
namespace {

constexpr uint64_t kValueField = 8;  // within a wire entry

// What the out-of-line values of one block may add up to: 16 bytes for each checksummed
// byte, and 1 MiB more. Values may overlap or be shared, but one answer of B bytes must
// not make the call allocate about B squared; every sharing a camera really does fits.
constexpr uint64_t kValueBytesPerBlockByte = 16;
constexpr uint64_t kValueBytesAllowance = uint64_t{1} << 20;

// One wire entry and where its value's bytes lie.
struct WireEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  bool skipped;  // count 0, or a type above 12: comes out all zero with a null value
  uint64_t valueOffset;
  uint64_t valueSize;
};

// Entry i of the table in `checked`, the checksummed bytes, read through a window of its
// 12 bytes. Raises E_CAM_MALFORMED when the entry or its value reaches outside them.
// Inlined into both the checking and the building pass, so that checking keeps nothing.
[[gnu::always_inline]] inline WireEntry EntryAt(const ByteReader& checked, uint64_t i) {
  const uint64_t at = kTableOffset + kWireEntrySize * i;
  const ByteReader wire = checked.Sub(at, kWireEntrySize);
  WireEntry e{wire.U16(0), wire.U16(2), wire.U32(4), false, at + kValueField, 0};
  const std::optional<uint64_t> size = TagValueSize(e.type, e.count);
  if (e.count == 0 || !size) {
    e.skipped = true;
    return e;
  }
  e.valueSize = *size;
  if (e.valueSize > kInlineValueSize) e.valueOffset = wire.U32(kValueField);
  if (!checked.Has(e.valueOffset, e.valueSize)) Fail(E_CAM_MALFORMED);
  return e;
}

// A block that passed every check: its checksummed bytes 0 .. 3 + len, and n.
struct CheckedBlock {
  ByteReader bytes;
  uint32_t n;
};

// The checks, in the order the header documents. 64-bit offsets and sizes throughout, so
// no length, count or offset the camera sends can wrap them.
CheckedBlock CheckBlock(const ByteReader& block) {
  const int32_t len = block.I32(0);
  if (len < 0) Fail(E_CAM_MALFORMED);
  const uint64_t summed = 4 + static_cast<uint64_t>(len);
  const uint8_t checksum = block.U8(summed);  // E_CAM_MALFORMED when past the bytes received
  if (checksum != SumBytes(block.Bytes(0, summed))) Fail(E_CAM_CHECKSUM);

  const ByteReader checked = block.Sub(0, summed);
  if (!checked.Has(4, 4)) Fail(E_CAM_MALFORMED);  // len below 4: n is not checksummed
  const uint32_t n = checked.U32(4);
  if (n == 0) Fail(E_OUTOFMEMORY);  // an empty table, reported as the header says
  if (!checked.Has(kTableOffset, kWireEntrySize * n)) Fail(E_CAM_MALFORMED);
  // Each value is at most `summed` bytes and n is below 2^29, so the sum cannot wrap.
  const uint64_t mostValueBytes = kValueBytesPerBlockByte * summed + kValueBytesAllowance;
  uint64_t valueBytes = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const WireEntry e = EntryAt(checked, i);
    if (e.valueSize > kInlineValueSize) valueBytes += e.valueSize;
  }
  if (valueBytes > mostValueBytes) Fail(E_CAM_MALFORMED);
  return {checked, n};
}

// A list being built: whatever it holds is released again unless it is handed over.
class PendingList {
 public:
  PendingList() = default;
  PendingList(const PendingList&) = delete;
  PendingList& operator=(const PendingList&) = delete;
  ~PendingList() { ReleaseTagList(list_); }

  TagEntryList& list() { return list_; }
  TagEntryList HandOver() {
    const TagEntryList done = list_;
    list_ = {};
    return done;
  }

 private:
  TagEntryList list_ = {};
};

void* Allocate(uint64_t size) {
  void* block = TaskAlloc(static_cast<size_t>(size));
  if (block == nullptr) Fail(E_OUTOFMEMORY);
  return block;
}

}  // namespace

HRESULT ReadTagBlock(const ByteReader& block, TagEntryList& list) {
  return RunOperation([&] {
    const CheckedBlock checked = CheckBlock(block);

    PendingList pending;
    TagEntryList& out = pending.list();
    auto* entries = static_cast<TagEntry*>(Allocate(sizeof(TagEntry) * uint64_t{checked.n}));
    std::fill_n(entries, checked.n, TagEntry{});
    out.count = checked.n;
    out.entries = entries;

    for (uint32_t i = 0; i < checked.n; ++i) {
      const WireEntry wire = EntryAt(checked.bytes, i);
      if (wire.skipped) continue;
      TagEntry& entry = entries[i];
      entry.tag = wire.tag;
      entry.type = wire.type;
      entry.count = wire.count;
      entry.value = Allocate(wire.valueSize);  // type 0: a zero-byte block
      checked.bytes.Copy(wire.valueOffset, wire.valueSize, entry.value);
    }

    list = pending.HandOver();
    return S_OK;
  });
}

void ReleaseTagList(TagEntryList& list) {
  TagEntry* entries = list.entries;
  if (entries == nullptr) return;
  for (uint32_t i = 0; i < list.count; ++i) {
    if (entries[i].count != 0 && entries[i].value != nullptr) {
      TaskFree(entries[i].value);
      entries[i].value = nullptr;
    }
  }
  TaskFree(entries);
}

}  // namespace camsdk
