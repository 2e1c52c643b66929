/*
 * Locates strings and arrays at the cursor and converts strings to UTF-8. String and ArrayOf
 * return only offsets and counts, so the text is decoded later from the same data. Utf8Size and
 * WriteUtf8 share Decode, which keeps the measured size equal to the bytes written.
 */
#include "dataset_reader.h"

#include "utf8.h"

namespace camptp {
namespace {

// Calls emit(code point) for each character of the text.
template <class Emit>
void Decode(const ByteReader& data, Text text, Emit emit) {
  for (uint32_t i = 0; i < text.units; ++i) {
    const uint32_t unit = data.U16(text.at + 2 * i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.units) {
      const uint32_t low = data.U16(text.at + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        emit(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    emit(unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
  }
}

}  // namespace

Text DatasetReader::String() {
  const uint8_t count = U8();
  if (count == 0) return {at_, 0};
  const uint64_t at = Advance(2ull * count);
  // This check also bounds the scan below: the last unit is a NUL, so the loop stops inside the
  // string.
  if (data_.U16(at + 2ull * (count - 1)) != 0) camsdk::Fail(E_CAM_MALFORMED);  // no NUL
  uint32_t units = 0;
  while (data_.U16(at + 2ull * units) != 0) ++units;
  return {at, units};
}

Array DatasetReader::ArrayOf(uint32_t elementSize, uint32_t count) {
  // 64-bit product: a count of 2^32 - 1 cannot wrap into a small size.
  return {Advance(uint64_t{elementSize} * count), count};
}

uint64_t Utf8Size(const ByteReader& data, Text text) {
  uint64_t size = 0;
  Decode(data, text, [&](uint32_t c) { size += Utf8Length(c); });
  return size;
}

void WriteUtf8(const ByteReader& data, Text text, char* out) {
  Decode(data, text, [&](uint32_t c) { out += EncodeUtf8(c, out); });
  *out = '\0';
}

}  // namespace camptp
