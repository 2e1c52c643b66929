// The one bounded little-endian reader and writer of the host side for camera bytes: the
// escape's command and answer, PTP datasets, PTP/IP packets, USB containers and
// descriptors, DNS answers. Every access either lies inside the span or does nothing.
//
// Two ways of reading, and of writing:
//   - from the front: Reader's U32() reads at its cursor and moves it past what it read,
//     so a record is read field after field with no offset written out;
//   - at a stated offset: U32(at) reads there and leaves the cursor where it is. View is
//     a Reader without the cursor, for the operations' decoders, which read tables at
//     offsets the answer states (two words wide, as they pass it around).
// Writer does both for writing.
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

// What a reader and a writer share: the span, its bounds, and what an access outside
// them does.
template <class Byte, class OnOutside>
class Span {
 public:
  uint64_t size() const { return size_; }
  // False once an access failed (always true under a policy that ends the step instead).
  [[nodiscard]] bool ok() const { return !policy_.failed(); }
  // True when [offset, offset + count) lies within the span.
  bool Has(uint64_t offset, uint64_t count) const { return Within(offset, count, size_); }

 protected:
  Span() = default;
  Span(Byte* data, uint64_t size) : data_(data), size_(data ? size : 0) {}
  // Outside: the policy's; true when the range lies within the span.
  bool Need(uint64_t offset, uint64_t count) const {
    if (Within(offset, count, size_)) return true;
    policy_.Outside();
    return false;
  }
  bool failed() const { return policy_.failed(); }
  void Outside() const { policy_.Outside(); }
  // A position `at` moved past count bytes when they lie there and nothing has failed;
  // returns where they begin, else an offset past the end, so that the access fails.
  uint64_t Advance(uint64_t& at, uint64_t count) const {
    const uint64_t from = at;
    if (failed() || !Within(from, count, size_)) return UINT64_MAX;
    at += count;
    return from;
  }

  Byte* data_ = nullptr;
  uint64_t size_ = 0;
  [[no_unique_address]] OnOutside policy_;
};

}  // namespace detail

template <class OnOutside = Sticky>
class Reader;

// Reads at stated offsets of a span: a view of the bytes.
template <class OnOutside = Sticky>
class View : public detail::Span<const uint8_t, OnOutside> {
  using Base = detail::Span<const uint8_t, OnOutside>;

 protected:
  using Base::data_;
  using Base::Need;
  using Base::size_;

 public:
  View() = default;
  View(const uint8_t* data, uint64_t size) : Base(data, size) {}
  template <size_t N>
  explicit View(const uint8_t (&bytes)[N]) : View(bytes, N) {}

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

  // The span [offset, offset + count) as a reader of its own (outside: an empty one).
  View Sub(uint64_t offset, uint64_t count) const {
    if (!Need(offset, count)) return View();
    return View(data_ + offset, count);
  }

  // A reader over the same bytes, its cursor at `offset` (which may be the end, not past it: then
  // the cursor is at the end).
  Reader<OnOutside> At(uint64_t offset) const;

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

  // Refuses what was read (a field whose value its layout does not allow) as if it lay
  // outside: the policy's, and under Sticky every later read from the front fails.
  void Refuse() const { this->Outside(); }

 protected:
  uint64_t Le(uint64_t offset, unsigned count) const {
    if (!Need(offset, count)) return 0;
    return detail::LoadLe(data_ + offset, count);
  }
};

// Reads from the front of a span: each read at the cursor, which moves past what it
// read. A read that fails does not move it, and under Sticky every later one fails too.
// The offset reads of a View stay, and leave the cursor where it is.
template <class OnOutside>
class Reader : public View<OnOutside> {
  using Base = View<OnOutside>;

 public:
  Reader() = default;
  Reader(const Base& bytes) : Base(bytes) {}  // at the start
  Reader(const uint8_t* data, uint64_t size) : Base(data, size) {}
  template <size_t N>
  explicit Reader(const uint8_t (&bytes)[N]) : Base(bytes, N) {}

  using Base::Copy;
  using Base::U16;
  using Base::U32;
  using Base::U64;
  using Base::U8;

  // Where the next read begins, and what lies after it.
  uint64_t offset() const { return at_; }
  uint64_t left() const { return this->size() - at_; }

  uint8_t U8() { return static_cast<uint8_t>(this->Le(Advance(1), 1)); }
  uint16_t U16() { return static_cast<uint16_t>(this->Le(Advance(2), 2)); }
  uint32_t U32() { return static_cast<uint32_t>(this->Le(Advance(4), 4)); }
  uint64_t U64() { return this->Le(Advance(8), 8); }
  // The next count bytes into out (outside: nothing is copied).
  void Copy(uint64_t count, void* out) { Base::Copy(Advance(count), count, out); }
  template <size_t N>
  void Copy(uint8_t (&out)[N]) { Copy(N, out); }
  // Moves past count bytes; returns where they begin.
  uint64_t Skip(uint64_t count) {
    const uint64_t at = Advance(count);
    this->Need(at, count);
    return at;
  }
  // The next count bytes as a reader of their own.
  Reader Take(uint64_t count) { return this->Sub(Advance(count), count); }

 private:
  friend class View<OnOutside>;
  uint64_t Advance(uint64_t count) { return Base::Advance(at_, count); }

  uint64_t at_ = 0;
};

template <class OnOutside>
Reader<OnOutside> View<OnOutside>::At(uint64_t offset) const {
  Reader<OnOutside> c(*this);
  if (!Need(offset, 0)) offset = size_;
  c.at_ = offset;
  return c;
}

// Writes into a fixed span: at stated offsets, or from the front (the cursor counts the
// bytes written), chained. A write that does not fit writes nothing, and under Sticky
// neither does any from the front after it.
template <class OnOutside = Sticky>
class Writer : public detail::Span<uint8_t, OnOutside> {
  using Base = detail::Span<uint8_t, OnOutside>;

 protected:
  using Base::data_;
  using Base::Need;
  using Base::size_;

 public:
  Writer() = default;
  Writer(uint8_t* data, uint64_t size) : Base(data, size) {}
  template <size_t N>
  explicit Writer(uint8_t (&bytes)[N]) : Writer(bytes, N) {}

  uint8_t* data() const { return data_; }
  // The bytes written from the front.
  uint64_t offset() const { return at_; }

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
  void Copy(uint64_t offset, const View<ReadPolicy>& from, uint64_t fromOffset, uint64_t count) {
    const std::span<const uint8_t> source = from.Bytes(fromOffset, count);
    if (source.size() != count || !Need(offset, count)) return;
    if (count != 0) std::memcpy(data_ + offset, source.data(), source.size());
  }
  // Moves count bytes at fromOffset to offset, within the span (the two may overlap).
  void Move(uint64_t offset, uint64_t fromOffset, uint64_t count) {
    if (!Need(fromOffset, count) || !Need(offset, count)) return;
    if (count != 0) std::memmove(data_ + offset, data_ + fromOffset, static_cast<size_t>(count));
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
    Bytes(Base::Advance(at_, count), source, count);
    return *this;
  }

 private:
  void Le(uint64_t offset, uint64_t value, unsigned count) {
    if (!Need(offset, count)) return;
    detail::StoreLe(data_ + offset, value, count);
  }
  Writer& Put(uint64_t value, unsigned count) {
    Le(Base::Advance(at_, count), value, count);
    return *this;
  }

  uint64_t at_ = 0;
};



}  // namespace wire
