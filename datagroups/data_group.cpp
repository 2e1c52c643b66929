#include "datagroups/data_group.h"

#include <type_traits>
#include <utility>

namespace camsdk {
namespace {

bool IsSet(uint16_t mask, unsigned bit) { return (mask >> bit) & 1u; }

// Calls copy(place among the record's fields, place among the packed fields, size) for
// each field whose mask bit is set, and returns the bytes of those fields. The walk is
// unrolled over the layout, so each field's test and copy stand alone, with constants
// for its place and size.
template <const FieldLayout& kLayout, class Copy>
uint64_t ForEachPresentField(uint16_t mask, Copy&& copy) {
  // Every field present, as a camera sends the group: packed, the fields lie exactly as
  // in the record, so one call takes them all.
  constexpr auto kEveryField = static_cast<uint16_t>((1u << kLayout.fields) - 1);
  if ((mask & kEveryField) == kEveryField) {
    copy(0, 0, kLayout.bytes);
    return kLayout.bytes;
  }
  uint64_t packed = 0;
  const auto field = [&](auto bit) {
    const bool present = IsSet(mask, bit);
    if (present) copy(kLayout.offset[bit], packed, kLayout.size[bit]);
    packed += present ? kLayout.size[bit] : 0;
  };
  [&]<unsigned... kBit>(std::integer_sequence<unsigned, kBit...>) {
    (field(std::integral_constant<unsigned, kBit>{}), ...);
  }(std::make_integer_sequence<unsigned, kLayout.fields>());
  return packed;
}

}  // namespace

// Each side's fields are taken as one window checked once, of the group's fixed size, so
// the bounds of every copy within them are settled at compile time.
template <const auto& kTable>
void PackDataGroup(const ByteReader& record, ByteWriter& block) {
  constexpr const FieldLayout& kLayout = kLayoutOf<kTable>;
  const uint16_t mask = record.U16(0);
  block.U16(1, mask);  // bits without a field are sent too
  const ByteReader fields = record.Sub(kMaskSize, kLayout.bytes);
  ByteWriter packed = block.Sub(kFirstFieldInBlock, kLayout.bytes);
  const uint64_t count = ForEachPresentField<kLayout>(
      mask, [&](uint64_t field, uint64_t at, uint64_t size) { packed.Copy(at, fields, field, size); });
  block.U8(0, static_cast<uint8_t>(count + kMaskSize));  // at most 21 with these tables
}

template <const auto& kTable>
void UnpackDataGroup(const ByteReader& block, ByteWriter& record) {
  constexpr const FieldLayout& kLayout = kLayoutOf<kTable>;
  const uint16_t mask = block.U16(1);
  record.U16(0, mask);
  const ByteReader packed = block.Sub(kFirstFieldInBlock, kLayout.bytes);
  ByteWriter fields = record.Sub(kMaskSize, kLayout.bytes);
  ForEachPresentField<kLayout>(
      mask, [&](uint64_t field, uint64_t at, uint64_t size) { fields.Copy(field, packed, at, size); });
}

template void PackDataGroup<kGrp1FieldSizes>(const ByteReader&, ByteWriter&);
template void PackDataGroup<kGrp2FieldSizes>(const ByteReader&, ByteWriter&);
template void PackDataGroup<kGrp4FieldSizes>(const ByteReader&, ByteWriter&);
template void UnpackDataGroup<kGrp1FieldSizes>(const ByteReader&, ByteWriter&);

}  // namespace camsdk
