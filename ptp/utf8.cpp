#include "ptp/utf8.h"

#include <span>

namespace camptp {
namespace {

using camsdk::ByteReader;

// The text's UTF-16LE units as bytes, taken from the answer by one bounded access
// (ReadPtpString found them inside it); each is read from there with no check of its own.
class Units {
 public:
  Units(const ByteReader& data, wire::PtpText text)
      : bytes_(data.Bytes(text.at, 2ull * text.units)) {}
  size_t size() const { return bytes_.size() / 2; }
  uint32_t operator[](size_t i) const { return bytes_[2 * i] | uint32_t{bytes_[2 * i + 1]} << 8; }
  // True when every unit is below 0x80: the text is then its own UTF-8, a byte a unit.
  bool Ascii() const {
    uint32_t any = 0;
    for (size_t i = 0; i < size(); ++i) any |= (*this)[i];
    return any < 0x80;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Calls emit(code point) for each character of the text.
template <class Emit>
void Decode(const Units& units, Emit emit) {
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
      const uint32_t low = units[i + 1];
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
  const Units units(data, text);
  if (units.Ascii()) return units.size();
  uint64_t size = 0;
  Decode(units, [&](uint32_t c) { size += Utf8Length(c); });
  return size;
}

void WriteUtf8(const ByteReader& data, wire::PtpText text, char* out) {
  const Units units(data, text);
  if (units.Ascii()) {
    for (size_t i = 0; i < units.size(); ++i) out[i] = static_cast<char>(units[i]);
    out[units.size()] = '\0';
    return;
  }
  Decode(units, [&](uint32_t c) { out += EncodeUtf8(c, out); });
  *out = '\0';
}

}  // namespace camptp
