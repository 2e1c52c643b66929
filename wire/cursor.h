// The one bounded little-endian reader and writer of the host side for camera bytes: the
// escape's command and answer, PTP datasets, PTP/IP packets, USB containers and
// descriptors, DNS answers. Every access either lies inside the span or does nothing.
//
// Two ways of reading, on one class:
//   - from the front: U32() reads at the cursor and moves it past what it read, so a
//     record is read field after field with no offset written out;
//   - at a stated offset: U32(at) reads there and leaves the cursor where it is.
// What an access outside the span does is the policy's, a template parameter:
//   - Sticky (the default): the access does nothing (a read gives 0) and the cursor
//     remembers that it failed; every later read from the front fails too. A step reads
//     what it needs and checks ok() once, in the manner of a data extractor's cursor.
//   - a policy of the caller's, such as the core's, which ends the operation there.
// Offsets and sizes are 64-bit and checked without overflow, so values taken from the
// wire can be passed straight in.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace wire {

// The default policy: an access outside the span is remembered, and checked once.
class Sticky {
 public:
  void Outside() const { failed_ = true; }
  bool failed() const { return failed_; }

 private:
  mutable bool failed_ = false;  // offset reads of a const reader remember too
};

// Bytes as they lie in memory: every host this builds for is little-endian, and the
// others are served by shifts.
namespace detail {
inline uint64_t LoadLe(const uint8_t* at, unsigned count) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(&value, at, count);
  else
    for (unsigned i = count; i-- > 0;) value = (value << 8) | at[i];
  return value;
}
inline void StoreLe(uint8_t* at, uint64_t value, unsigned count) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(at, &value, count);
  else
    for (unsigned i = 0; i < count; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
// True when [offset, offset + count) lies within size bytes.
constexpr bool Within(uint64_t offset, uint64_t count, uint64_t size) {
  return offset <= size && count <= size - offset;
}
}  // namespace detail

template <class OnOutside = Sticky>
class Reader {
 public:
  Reader() = default;
  Reader(const uint8_t* data, uint64_t size) : data_(data), size_(data ? size : 0) {}
  template <size_t N>
  explicit Reader(const uint8_t (&bytes)[N]) : Reader(bytes, N) {}

  uint64_t size() const { return size_; }
  // The cursor: where the next read from the front begins, and what lies after it.
  uint64_t offset() const { return at_; }
  uint64_t left() const { return size_ - at_; }
  // False once an access failed (always true under a policy that ends the step instead).
  [[nodiscard]] bool ok() const { return !policy_.failed(); }

  // True when [offset, offset + count) lies within the span.
  bool Has(uint64_t offset, uint64_t count) const {
    return detail::Within(offset, count, size_);
  }

  // --- at a stated offset; the cursor stays

  uint8_t U8(uint64_t offset) const { return static_cast<uint8_t>(Le(offset, 1)); }
  uint16_t U16(uint64_t offset) const { return static_cast<uint16_t>(Le(offset, 2)); }
  uint32_t U32(uint64_t offset) const { return static_cast<uint32_t>(Le(offset, 4)); }
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint64_t U64(uint64_t offset) const { return Le(offset, 8); }

  // Copies count bytes at offset to out (outside: nothing is copied).
  void Copy(uint64_t offset, uint64_t count, void* out) const {
    if (!Need(offset, count)) return;
    if (count != 0) std::memcpy(out, data_ + offset, static_cast<size_t>(count));
  }

  // Copies what exists of [offset, offset + count) to out and returns how many bytes
  // that was; the rest of out is not written. Never outside.
  uint64_t CopyAvailable(uint64_t offset, uint64_t count, void* out) const {
    const uint64_t available = offset < size_ ? size_ - offset : 0;
    const uint64_t n = count < available ? count : available;
    if (n != 0) std::memcpy(out, data_ + offset, static_cast<size_t>(n));
    return n;
  }

  // The span [offset, offset + count) as a reader of its own, its cursor at its start
  // (outside: an empty one).
  Reader Sub(uint64_t offset, uint64_t count) const {
    if (!Need(offset, count)) return Reader();
    return Reader(data_ + offset, count);
  }

  // The same bytes, the cursor at `offset` (which may be the end, not past it): a
  // reader from a stated offset.
  Reader At(uint64_t offset) const {
    Reader r(*this);
    if (!Need(offset, 0)) offset = size_;
    r.at_ = offset;
    return r;
  }

  // [offset, offset + count) for a computation over the bytes themselves (a checksum);
  // outside: empty.
  std::span<const uint8_t> Bytes(uint64_t offset, uint64_t count) const {
    if (!Need(offset, count) || count == 0) return {};
    return {data_ + offset, static_cast<size_t>(count)};
  }

  // Offset, counted from `offset`, of the first `value` byte within the next `limit`
  // bytes, or -1 when there is none there. Bytes past the end are not examined (and
  // that is not a failure); reachedEnd tells whether the search reached the end.
  struct Found {
    int64_t at;
    bool reachedEnd;
  };
  Found Find(uint64_t offset, uint64_t limit, uint8_t value) const {
    const uint64_t available = offset < size_ ? size_ - offset : 0;
    const uint64_t n = limit < available ? limit : available;
    if (n != 0) {
      const void* hit = std::memchr(data_ + offset, value, static_cast<size_t>(n));
      if (hit) return {static_cast<const uint8_t*>(hit) - (data_ + offset), false};
    }
    return {-1, n < limit};
  }

  // --- from the front: at the cursor, which moves past what was read

  uint8_t U8() { return static_cast<uint8_t>(Le(Advance(1), 1)); }
  uint16_t U16() { return static_cast<uint16_t>(Le(Advance(2), 2)); }
  uint32_t U32() { return static_cast<uint32_t>(Le(Advance(4), 4)); }
  uint64_t U64() { return Le(Advance(8), 8); }
  // The next count bytes into out (outside: nothing is copied).
  void Copy(uint64_t count, void* out) { Copy(Advance(count), count, out); }
  template <size_t N>
  void Copy(uint8_t (&out)[N]) { Copy(N, out); }
  // Moves past count bytes; returns where they begin.
  uint64_t Skip(uint64_t count) {
    const uint64_t at = Advance(count);
    Need(at, count);
    return at;
  }
  // The next count bytes as a reader of their own.
  Reader Take(uint64_t count) { return Sub(Advance(count), count); }

  // Refuses what was read (a field whose value its layout does not allow) as if it lay
  // outside: the policy's, and under Sticky every later read from the front fails.
  void Refuse() const { policy_.Outside(); }

 private:
  // Outside: the policy's; true when the range lies within the span.
  bool Need(uint64_t offset, uint64_t count) const {
    if (detail::Within(offset, count, size_)) return true;
    policy_.Outside();
    return false;
  }
  // The cursor's offset, which moves past count bytes when they lie there and the cursor
  // has not failed; else an offset past the end, so that the read fails.
  uint64_t Advance(uint64_t count) {
    const uint64_t at = at_;
    if (policy_.failed() || !detail::Within(at, count, size_)) return UINT64_MAX;
    at_ += count;
    return at;
  }
  uint64_t Le(uint64_t offset, unsigned count) const {
    if (!Need(offset, count)) return 0;
    return detail::LoadLe(data_ + offset, count);
  }

  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t at_ = 0;
  [[no_unique_address]] OnOutside policy_;
};

// Writes into a fixed span: at stated offsets, or from the front (the cursor is the
// count of bytes written), chained. Outside: the policy's.
template <class OnOutside = Sticky>
class Writer {
 public:
  Writer() = default;
  Writer(uint8_t* data, uint64_t size) : data_(data), size_(data ? size : 0) {}
  template <size_t N>
  explicit Writer(uint8_t (&bytes)[N]) : Writer(bytes, N) {}

  uint64_t size() const { return size_; }
  uint8_t* data() const { return data_; }
  // The bytes written from the front.
  uint64_t offset() const { return at_; }
  [[nodiscard]] bool ok() const { return !policy_.failed(); }

  // --- at a stated offset

  void U8(uint64_t offset, uint8_t value) { Le(offset, value, 1); }
  void U16(uint64_t offset, uint16_t value) { Le(offset, value, 2); }
  void U32(uint64_t offset, uint32_t value) { Le(offset, value, 4); }
  void U64(uint64_t offset, uint64_t value) { Le(offset, value, 8); }

  void Bytes(uint64_t offset, const void* source, uint64_t count) {
    if (!Need(offset, count)) return;
    if (count != 0) std::memcpy(data_ + offset, source, static_cast<size_t>(count));
  }
  // Copies count bytes at fromOffset of `from` to offset; nothing when either side lies
  // outside (the reader's policy first).
  template <class ReadPolicy>
  void Copy(uint64_t offset, const Reader<ReadPolicy>& from, uint64_t fromOffset, uint64_t count) {
    const std::span<const uint8_t> source = from.Bytes(fromOffset, count);
    if (source.size() != count || !Need(offset, count)) return;
    if (count != 0) std::memcpy(data_ + offset, source.data(), source.size());
  }
  void Zero(uint64_t offset, uint64_t count) {
    if (!Need(offset, count)) return;
    if (count != 0) std::memset(data_ + offset, 0, static_cast<size_t>(count));
  }

  // A window onto [offset, offset + count), checked once here. Writes at fixed places
  // within it are checked against its fixed size, which the compiler settles once inlined.
  Writer Sub(uint64_t offset, uint64_t count) const {
    if (!Need(offset, count)) return Writer();
    return Writer(data_ + offset, count);
  }

  // What the span holds, for reading back.
  ::wire::Reader<OnOutside> Reader() const { return ::wire::Reader<OnOutside>(data_, size_); }

  // --- from the front

  Writer& U8(uint8_t value) { return Put(value, 1); }
  Writer& U16(uint16_t value) { return Put(value, 2); }
  Writer& U32(uint32_t value) { return Put(value, 4); }
  Writer& U64(uint64_t value) { return Put(value, 8); }
  Writer& Bytes(const void* source, uint64_t count) {
    const uint64_t at = Advance(count);
    Bytes(at, source, count);
    return *this;
  }

 private:
  bool Need(uint64_t offset, uint64_t count) const {
    if (detail::Within(offset, count, size_)) return true;
    policy_.Outside();
    return false;
  }
  uint64_t Advance(uint64_t count) {
    const uint64_t at = at_;
    if (policy_.failed() || !detail::Within(at, count, size_)) return UINT64_MAX;
    at_ += count;
    return at;
  }
  void Le(uint64_t offset, uint64_t value, unsigned count) {
    if (!Need(offset, count)) return;
    detail::StoreLe(data_ + offset, value, count);
  }
  Writer& Put(uint64_t value, unsigned count) {
    Le(Advance(count), value, count);
    return *this;
  }

  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t at_ = 0;
  [[no_unique_address]] OnOutside policy_;
};

}  // namespace wire
