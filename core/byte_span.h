// The one bounded little-endian reader and writer for camera bytes. Every access states
// its offset and size; an access that would run past the end fails (raises the marker)
// instead of touching memory outside the span. Offsets and sizes are 64-bit and checked
// without overflow, so values taken from the wire can be passed straight in.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "single_exit.h"

namespace camsdk {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, uint64_t size) : data_(data), size_(data ? size : 0) {}

  uint64_t size() const { return size_; }

  // True when [offset, offset + count) lies within the span.
  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }

  uint8_t U8(uint64_t offset) const { return static_cast<uint8_t>(Le(offset, 1)); }
  uint16_t U16(uint64_t offset) const { return static_cast<uint16_t>(Le(offset, 2)); }
  uint32_t U32(uint64_t offset) const { return static_cast<uint32_t>(Le(offset, 4)); }
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint64_t U64(uint64_t offset) const { return Le(offset, 8); }

  // Copies count bytes at offset to out.
  void Copy(uint64_t offset, uint64_t count, void* out) const {
    Need(offset, count);
    if (count != 0) std::memcpy(out, data_ + offset, static_cast<size_t>(count));
  }

  // Copies what exists of [offset, offset + count) to out and returns how many bytes
  // that was; the rest of out is not written.
  uint64_t CopyAvailable(uint64_t offset, uint64_t count, void* out) const {
    const uint64_t available = offset < size_ ? size_ - offset : 0;
    const uint64_t n = count < available ? count : available;
    if (n != 0) std::memcpy(out, data_ + offset, static_cast<size_t>(n));
    return n;
  }

  // The span [offset, offset + count).
  ByteReader Sub(uint64_t offset, uint64_t count) const {
    Need(offset, count);
    return ByteReader(data_ + offset, count);
  }

  // The 8-bit sum of [offset, offset + count).
  uint8_t Sum(uint64_t offset, uint64_t count) const;

  // Offset, counted from `offset`, of the first `value` byte within the next `limit`
  // bytes, or -1 when there is none there. Bytes past the end are not examined; the
  // second result tells whether the search reached the end of the span.
  struct Found {
    int64_t at;
    bool reachedEnd;
  };
  Found Find(uint64_t offset, uint64_t limit, uint8_t value) const;

 private:
  void Need(uint64_t offset, uint64_t count) const {
    if (!Has(offset, count)) Fail(E_CAM_MALFORMED);
  }
  // On a little-endian host the bytes are the value: one load once the bounds hold.
  uint64_t Le(uint64_t offset, unsigned count) const {
    Need(offset, count);
    uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(&value, data_ + offset, count);
    else
      for (unsigned i = count; i-- > 0;) value = (value << 8) | data_[offset + i];
    return value;
  }

  const uint8_t* data_;
  uint64_t size_;
};

class ByteWriter {
 public:
  ByteWriter(uint8_t* data, uint64_t size) : data_(data), size_(data ? size : 0) {}
  template <size_t N>
  explicit ByteWriter(uint8_t (&bytes)[N]) : ByteWriter(bytes, N) {}

  uint64_t size() const { return size_; }
  uint8_t* data() const { return data_; }

  void U8(uint64_t offset, uint8_t value) { Le(offset, value, 1); }
  void U16(uint64_t offset, uint16_t value) { Le(offset, value, 2); }
  void U32(uint64_t offset, uint32_t value) { Le(offset, value, 4); }
  void U64(uint64_t offset, uint64_t value) { Le(offset, value, 8); }

  void Bytes(uint64_t offset, const void* source, uint64_t count) {
    Need(offset, count);
    if (count != 0) std::memcpy(data_ + offset, source, static_cast<size_t>(count));
  }
  // Copies count bytes at fromOffset of `from` to offset.
  void Copy(uint64_t offset, const ByteReader& from, uint64_t fromOffset, uint64_t count) {
    const ByteReader source = from.Sub(fromOffset, count);  // E_CAM_MALFORMED when outside
    Need(offset, count);
    source.Copy(0, count, data_ + offset);
  }
  void Zero(uint64_t offset, uint64_t count) {
    Need(offset, count);
    if (count != 0) std::memset(data_ + offset, 0, static_cast<size_t>(count));
  }

  // A window onto [offset, offset + count), checked once here. Writes at fixed places
  // within it are checked against its fixed size, which the compiler settles once inlined.
  ByteWriter Sub(uint64_t offset, uint64_t count) const {
    Need(offset, count);
    return ByteWriter(data_ + offset, count);
  }

  ByteReader Reader() const { return ByteReader(data_, size_); }

 private:
  // A writer's bounds are set by the SDK itself, so running past them is an internal
  // fault; it is still refused rather than performed.
  void Need(uint64_t offset, uint64_t count) const {
    if (!(offset <= size_ && count <= size_ - offset)) Fail(E_FAIL);
  }
  void Le(uint64_t offset, uint64_t value, unsigned count) {
    Need(offset, count);
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(data_ + offset, &value, count);
    else
      for (unsigned i = 0; i < count; ++i)
        data_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  uint8_t* data_;
  uint64_t size_;
};

}  // namespace camsdk
