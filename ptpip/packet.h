// PTP/IP packets as the host's side reads and writes them: the packet types, the bounds
// of each, and one bounded little-endian reader and writer for every byte of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace camptpip {

enum PacketType : uint32_t {
  kInitCommandRequest = 1,
  kInitCommandAck = 2,
  kInitEventRequest = 3,
  kInitEventAck = 4,
  kInitFail = 5,
  kOperationRequest = 6,
  kOperationResponse = 7,
  kEvent = 8,
  kStartData = 9,
  kData = 10,
  kCancel = 11,
  kEndData = 12,
  kProbeRequest = 13,
  kProbeResponse = 14,
};

inline constexpr uint32_t kHeaderSize = 8;  // length, type
inline constexpr uint32_t kMaxParams = 5;
inline constexpr uint32_t kMaxEventParams = 3;

// Payload sizes (after the 8-byte header) each packet type may have.
inline constexpr uint32_t kResponseFixed = 2 + 4;            // code, transaction ID
inline constexpr uint32_t kResponseMax = kResponseFixed + 4 * kMaxParams;
inline constexpr uint32_t kEventFixed = 2 + 4;
inline constexpr uint32_t kEventMax = kEventFixed + 4 * kMaxEventParams;
inline constexpr uint32_t kStartDataPayload = 4 + 8;         // transaction ID, total length
inline constexpr uint32_t kDataFixed = 4;                    // transaction ID, then the piece
inline constexpr uint32_t kInitFailPayload = 4;              // reason
// connection number, GUID, name (at least its NUL), version
inline constexpr uint32_t kInitAckMin = 4 + 16 + 2 + 4;
// The largest payload of a packet that is read whole into memory (all but data pieces).
inline constexpr uint32_t kMaxSmallPayload = 4 + 16 + 2 * 256 + 4;

// Reads little-endian values at stated offsets of a span; a read past the end fails
// (returns false) and reads nothing.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  bool U16(size_t at, uint16_t& v) const { return Get(at, 2, v); }
  bool U32(size_t at, uint32_t& v) const { return Get(at, 4, v); }
  bool U64(size_t at, uint64_t& v) const { return Get(at, 8, v); }

 private:
  template <class T>
  bool Get(size_t at, size_t n, T& v) const {
    if (at > size_ || n > size_ - at) return false;
    uint64_t x = 0;
    for (size_t i = n; i-- > 0;) x = (x << 8) | data_[at + i];
    v = static_cast<T>(x);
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

// Starts a packet of `type` in `w`; the length is patched by Finish.
inline void Begin(Writer& w, uint32_t type) { w.U32(0).U32(type); }
inline size_t Finish(uint8_t* packet, const Writer& w) {
  const size_t n = w.size();
  for (size_t i = 0; i < 4; ++i) packet[i] = static_cast<uint8_t>(n >> (8 * i));
  return n;
}

}  // namespace camptpip
