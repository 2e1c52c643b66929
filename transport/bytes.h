// The host's bounded little-endian reader and writer for every byte a transport
// exchanges with a camera: the escape's request and answer, PTP/IP packets, USB
// containers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace camtransport {

// Reads little-endian values at stated offsets of a span; a read past the end fails
// (returns false) and reads nothing.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  bool U16(size_t at, uint16_t& v) const { return Get(at, v); }
  bool U32(size_t at, uint32_t& v) const { return Get(at, v); }
  bool U64(size_t at, uint64_t& v) const { return Get(at, v); }

 private:
  template <class T>
  bool Get(size_t at, T& v) const {
    if (at > size_ || sizeof v > size_ - at) return false;
    // The bytes as they lie: every host this builds for is little-endian.
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(&v, data_ + at, sizeof v);
    return true;
  }
  const uint8_t* data_;
  size_t size_;
};

// Writes little-endian values one after the other into a fixed array; the capacity is
// checked by the caller's static sizes, and a write past it is dropped and remembered.
class Writer {
 public:
  Writer(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}
  Writer& U16(uint32_t v) { return Put(v, 2); }
  Writer& U32(uint64_t v) { return Put(v, 4); }
  Writer& U64(uint64_t v) { return Put(v, 8); }
  Writer& Bytes(const uint8_t* p, size_t n) {
    if (n > capacity_ - size_) return overflow_ = true, *this;
    if (n) std::memcpy(data_ + size_, p, n);
    size_ += n;
    return *this;
  }
  size_t size() const { return size_; }
  bool ok() const { return !overflow_; }

 private:
  Writer& Put(uint64_t v, size_t n) {
    if (n > capacity_ - size_) return overflow_ = true, *this;
    for (size_t i = 0; i < n; ++i) data_[size_ + i] = static_cast<uint8_t>(v >> (8 * i));
    size_ += n;
    return *this;
  }
  uint8_t* data_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflow_ = false;
};

}  // namespace camtransport
