// The cursor DNS answers are read through: from the front of the bytes, in network
// order, over the host side's one bounded reader. A read past the end fails, reads
// nothing (zero) and sticks: once ok() is false every later read fails too, so a reader
// checks once after a run of reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_span.h"

namespace camptpip::dns {

class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : bytes_(data, size) {}

  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  // True when `count` more bytes lie ahead.
  bool Has(size_t count) const { return ok_ && bytes_.Has(at_, count); }
  // Goes to `offset` of the bytes (a compression pointer's target); past the end fails.
  void Seek(size_t offset) {
    if (offset > bytes_.size()) ok_ = false;
    if (ok_) at_ = offset;
  }

  uint8_t U8() { return static_cast<uint8_t>(Big(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Big(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Big(4)); }
  void Bytes(uint8_t* out, size_t count) {
    if (!Take(count)) return std::memset(out, 0, count), void();
    bytes_.Copy(at_ - count, count, out);
  }
  void Skip(size_t count) { Take(count); }

 private:
  // Claims the next `count` bytes: false (and failed from now on) when they are not there.
  bool Take(size_t count) {
    if (!Has(count)) return ok_ = false;
    at_ += count;
    return true;
  }
  uint32_t Big(unsigned count) {
    if (!Take(count)) return 0;
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value << 8 | bytes_.U8(at_ - count + i);
    return value;
  }

  camsdk::ByteReader bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace camptpip::dns
