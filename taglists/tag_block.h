// Tagged-entry lists and their wire form, the TagBlock: a table of 12-byte entries in the
// manner of TIFF directory entries, framed by a 4-byte length and a checksum byte.
//
//   wire entry:  tag(2) type(2) count(4) value field(4)
//                s = element size x count; s <= 4: the value sits in the field,
//                s > 4: the field holds the value's offset from byte 0 of the block
//
//   received:  len(4, signed) | n(4) | n entries | values | SumBytes(0 .. 3+len) at 4+len
//   written:   T-4(4) | n(4) | n entries | values > 4 bytes, in list order | 0(4) | checksum
//              T = 13 + 12 n + every value size above 4
//
// Every block of memory here comes from the task allocator; a caller frees a list it
// received with CoTaskMemFree, values first.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

#include "camsdk.h"
#include "core/platform.h"
#include "core/single_exit.h"

namespace camsdk {

// Element size of each type code: 0, then the twelve TIFF field types BYTE, ASCII, SHORT,
// LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT, DOUBLE.
inline constexpr uint8_t kTagTypeSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Values of up to this many bytes sit in the entry's value field.
inline constexpr uint64_t kInlineValueSize = 4;

// The entry table starts after len and n, at byte 8; each wire entry is 12 bytes.
inline constexpr uint64_t kTableOffset = 8;
inline constexpr uint64_t kWireEntrySize = 12;

// The largest block the 32-bit length field and the exchange's 32-bit sizes can carry.
inline constexpr uint64_t kLargestTagBlockSize = std::numeric_limits<uint32_t>::max();

// s of an entry, computed in 64 bits so that no count wraps it; nullopt for a type above
// 12, which has no size.
inline std::optional<uint64_t> TagValueSize(uint16_t type, uint32_t count) {
  if (type >= std::size(kTagTypeSizes)) return std::nullopt;
  return uint64_t{kTagTypeSizes[type]} * count;
}

// Decodes a received block into `list`. The whole block is checked before anything is
// allocated: E_CAM_MALFORMED when its length, entry table or a value reaches outside
// `block` or its out-of-line values add up to more than 16 x (len + 4) + 1 MiB bytes,
// E_CAM_CHECKSUM when it fails its checksum, E_OUTOFMEMORY for an empty table or a failed
// allocation. An entry of count 0, or of a type above 12, comes out all zero
// with a null value. On S_OK `list` holds new task memory the caller owns; on any other
// result `list` is exactly as it was and nothing is held.
HRESULT ReadTagBlock(const ByteReader& block, TagEntryList& list);

// T, the encoded size of `list`, in 64 bits; nullopt when the list cannot be encoded:
// entries missing while count > 0, a type above 12, or a value missing where s > 0.
// Once the running size passes 32 bits the rest is not added up, so T is exact up to
// 2^32 - 1 and above it otherwise.
std::optional<uint64_t> TagBlockSize(const TagEntryList& list);

// Win32 ERROR_OUTOFMEMORY: WriteTagBlock's one failure code.
inline constexpr uint32_t kErrorOutOfMemory = 14;

// Encodes `list` into a new task-allocated block of *sizeOut = T bytes whose last byte is
// 0, left for the checksum the exchange seals; the caller frees it with TaskFree. Returns
// 0, or kErrorOutOfMemory when the list cannot be encoded or T does not fit 32 bits
// (*sizeOut and *blockOut not written), or when the allocation fails (*blockOut null).
uint32_t WriteTagBlock(const TagEntryList& list, uint8_t** blockOut, uint32_t* sizeOut);

// WriteTagBlock's encoding for a list whose T = `size` TagBlockSize has already given, so
// that a caller that must judge the size first sizes the list once: 0, or
// kErrorOutOfMemory when the allocation fails (*blockOut null).
uint32_t WriteSizedTagBlock(const TagEntryList& list, uint32_t size, uint8_t** blockOut);

// Frees the value of every entry with a non-zero count (and sets it to null), then the
// entry array. count and entries are left as they are.
void ReleaseTagList(TagEntryList& list);

}  // namespace camsdk
