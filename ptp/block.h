// One task-memory block that holds a record and everything it points at, laid out in two
// passes of the same decoder: the first measures (and so checks every length against the
// answer before anything is allocated), the second fills the block allocated in between.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/platform.h"
#include "ptp/utf8.h"

namespace camptp {

class Block {
 public:
  bool filling() const { return base_ != nullptr; }

  // Room for `count` objects of T, aligned; null while measuring.
  template <class T>
  T* Take(uint64_t count) {
    size_ = (size_ + alignof(T) - 1) / alignof(T) * alignof(T);
    T* at = filling() ? reinterpret_cast<T*>(base_ + size_) : nullptr;
    size_ += sizeof(T) * count;
    return at;
  }

  // A text of the answer as UTF-8 with its NUL, in the block; null while measuring.
  const char* Text(const ByteReader& data, wire::PtpText text) {
    char* at = Take<char>(Utf8Size(data, text) + 1);
    if (at) WriteUtf8(data, text, at);
    return at;
  }

  // The elements of a u16 array of the answer, copied into the block (little-endian, as
  // every target is: one bounded copy).
  const uint16_t* U16s(const ByteReader& data, wire::PtpArray array) {
    static_assert(std::endian::native == std::endian::little);
    uint16_t* at = Take<uint16_t>(array.count);
    if (at) data.Copy(array.at, 2ull * array.count, at);
    return at;
  }

  // Runs `decode(block)` twice, measuring and then filling; returns the filled block
  // (its start is the first object decode took).
  template <class Decode>
  static camsdk::TaskBlock Build(Decode&& decode) {
    Block measure;
    decode(measure);
    camsdk::TaskBlock memory(static_cast<uint8_t*>(camsdk::TaskAlloc(measure.size_)));
    if (!memory) camsdk::Fail(E_OUTOFMEMORY);
    std::memset(memory.get(), 0, measure.size_);
    Block fill;
    fill.base_ = memory.get();
    decode(fill);
    return memory;
  }

 private:
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace camptp
