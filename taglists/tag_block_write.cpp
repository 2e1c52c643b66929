// Writing a caller's list as a TagBlock. The caller's entries and values are only read.
#include "taglists/tag_block.h"

namespace camsdk {
namespace {

constexpr uint64_t kValueField = 8;  // within a wire entry
constexpr uint64_t kFramingSize = 13;  // length, n, four zero bytes, checksum

uint64_t ValueSize(const TagEntry& entry) {
  return TagValueSize(entry.type, entry.count).value_or(0);
}

// An inline value of s <= 4 bytes into the value field, at fixed sizes, which compile to
// single moves where a copy of variable size would be a call. s = 0: nothing is read.
void PutInline(ByteWriter& wire, const void* value, uint64_t size) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  switch (size) {
    case 4: wire.Bytes(kValueField, bytes, 4); break;
    case 3: wire.Bytes(kValueField, bytes, 2); wire.U8(kValueField + 2, bytes[2]); break;
    case 2: wire.Bytes(kValueField, bytes, 2); break;
    case 1: wire.U8(kValueField, bytes[0]); break;
    default: break;
  }
}

// Writes the block into `out`, zero-filled and TagBlockSize(list) bytes long. Each wire
// entry is written through a window of its 12 bytes.
void Encode(const TagEntryList& list, ByteWriter out) {
  const TagEntry* entries = list.entries;
  out.U32(0, static_cast<uint32_t>(out.size() - 4));
  out.U32(4, list.count);
  uint64_t valueArea = kTableOffset + kWireEntrySize * list.count;
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& entry = entries[i];
    ByteWriter wire = out.Sub(kTableOffset + kWireEntrySize * i, kWireEntrySize);
    const uint64_t size = ValueSize(entry);
    wire.U16(0, entry.tag);
    wire.U16(2, entry.type);
    wire.U32(4, entry.count);
    if (size <= kInlineValueSize) {
      PutInline(wire, entry.value, size);
    } else {
      wire.U32(kValueField, static_cast<uint32_t>(valueArea));
      out.Bytes(valueArea, entry.value, size);
      valueArea += size;
    }
  }
}

}  // namespace

std::optional<uint64_t> TagBlockSize(const TagEntryList& list) {
  const TagEntry* entries = list.entries;
  if (list.count != 0 && entries == nullptr) return std::nullopt;
  uint64_t size = kFramingSize + kWireEntrySize * list.count;
  for (uint32_t i = 0; i < list.count; ++i) {
    const std::optional<uint64_t> valueSize = TagValueSize(entries[i].type, entries[i].count);
    if (!valueSize || (*valueSize != 0 && entries[i].value == nullptr)) return std::nullopt;
    if (*valueSize > kInlineValueSize && size <= kLargestTagBlockSize) size += *valueSize;
  }
  return size;
}

uint32_t WriteTagBlock(const TagEntryList& list, uint8_t** blockOut, uint32_t* sizeOut) {
  const std::optional<uint64_t> size = TagBlockSize(list);
  if (!size || *size > kLargestTagBlockSize) return kErrorOutOfMemory;
  *sizeOut = static_cast<uint32_t>(*size);
  return WriteSizedTagBlock(list, *sizeOut, blockOut);
}

uint32_t WriteSizedTagBlock(const TagEntryList& list, uint32_t size, uint8_t** blockOut) {
  *blockOut = nullptr;
  TaskBlock block(static_cast<uint8_t*>(TaskAlloc(size)));
  if (!block) return kErrorOutOfMemory;
  // The writer's bounds come from TagBlockSize, so encoding cannot run past them; were it
  // to, the block is freed and the failure reported like any other.
  const HRESULT encoded = RunOperation([&] {
    ByteWriter out(block.get(), size);
    out.Zero(0, size);
    Encode(list, out);
    return S_OK;
  });
  if (encoded != S_OK) return kErrorOutOfMemory;
  *blockOut = block.release();
  return 0;
}

}  // namespace camsdk
