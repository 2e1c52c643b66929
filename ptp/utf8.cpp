#include "ptp/utf8.h"

namespace camptp {
namespace {

using camsdk::ByteReader;

// Calls emit(code point) for each character of the text.
template <class Emit>
void Decode(const ByteReader& data, wire::PtpText text, Emit emit) {
  for (uint32_t i = 0; i < text.units; ++i) {
    const uint32_t unit = data.U16(text.at + 2 * i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.units) {
      const uint32_t low = data.U16(text.at + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        emit(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    emit(unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
  }
}

}  // namespace

uint64_t Utf8Size(const ByteReader& data, wire::PtpText text) {
  uint64_t size = 0;
  Decode(data, text, [&](uint32_t c) { size += Utf8Length(c); });
  return size;
}

void WriteUtf8(const ByteReader& data, wire::PtpText text, char* out) {
  Decode(data, text, [&](uint32_t c) { out += EncodeUtf8(c, out); });
  *out = '\0';
}

}  // namespace camptp
