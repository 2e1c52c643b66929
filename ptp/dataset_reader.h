// Reading PTP datasets: fields in order from a cursor over the read data, each checked
// by the core's bounded reader; strings (a count byte, then that many UTF-16LE units
// ending with a NUL) and arrays (a 32-bit count, then the elements) checked against what
// the answer holds before anything is made of them.
#pragma once

#include <cstdint>

#include "byte_span.h"
#include "camptp.h"

namespace camptp {

using camsdk::ByteReader;

// A string of the answer: where its units start and how many come before the first NUL.
struct Text {
  uint64_t at = 0;
  uint32_t units = 0;
};

// An array of the answer: where its elements start and how many there are.
struct Array {
  uint64_t at = 0;
  uint32_t count = 0;
};

class DatasetReader {
 public:
  explicit DatasetReader(ByteReader data) : data_(data) {}

  uint8_t U8() { return data_.U8(Advance(1)); }
  uint16_t U16() { return data_.U16(Advance(2)); }
  uint32_t U32() { return data_.U32(Advance(4)); }
  uint64_t U64() { return data_.U64(Advance(8)); }
  // `count` bytes at the cursor, which moves past them.
  uint64_t Skip(uint64_t count) { return Advance(count); }

  Text String();
  Array ArrayOf(uint32_t elementSize, uint32_t count);
  Array ArrayOf(uint32_t elementSize) { return ArrayOf(elementSize, U32()); }

  const ByteReader& data() const { return data_; }

 private:
  // The cursor's offset, after checking that `count` bytes lie there; the cursor moves
  // past them.
  uint64_t Advance(uint64_t count) {
    const uint64_t at = at_;
    if (!data_.Has(at, count)) camsdk::Fail(E_CAM_MALFORMED);
    at_ += count;
    return at;
  }

  ByteReader data_;
  uint64_t at_ = 0;
};

// The UTF-8 bytes of a text without its NUL (an unpaired surrogate is U+FFFD).
uint64_t Utf8Size(const ByteReader& data, Text text);
// Writes the text as UTF-8 and a NUL to `out`, which holds Utf8Size + 1 bytes.
void WriteUtf8(const ByteReader& data, Text text, char* out);

// A text into a fixed field of CAMPTP_TEXT_SIZE bytes (which every PTP string fits).
inline void CopyText(const ByteReader& data, Text text, char (&field)[CAMPTP_TEXT_SIZE]) {
  static_assert(CAMPTP_TEXT_SIZE > 254 * 3, "the longest string fits");
  WriteUtf8(data, text, field);
}

}  // namespace camptp
