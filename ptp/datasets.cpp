/*
 * Decodes the datasets a camera answers with into records for the caller. Fields are read in wire
 * order through a cursor, so each read depends on the ones before it having consumed their exact
 * length. Records with variable data are built in a Block, where the builder makes the same reads
 * and Take calls whether or not Take returns storage, and writes only when it does. Datasets with
 * fixed fields go straight into the caller's record, and property values of all types go through
 * ReadValue, driven by DescribeType.
 */
#include "ptp/datasets.h"

#include "ptp/block.h"
#include "ptp/utf8.h"
#include "wire/ptp.h"

namespace camptp {
namespace {

using camsdk::ByteCursor;

// One row per integer type; its array form has no row of its own, because DescribeType finds it
// through the element's code.
struct TypeRow {
  uint16_t code;
  uint8_t size;
  bool isSigned;
};
constexpr TypeRow kIntegerTypes[] = {
    {CAMPTP_TYPE_INT8, 1, true},    {CAMPTP_TYPE_UINT8, 1, false},
    {CAMPTP_TYPE_INT16, 2, true},   {CAMPTP_TYPE_UINT16, 2, false},
    {CAMPTP_TYPE_INT32, 4, true},   {CAMPTP_TYPE_UINT32, 4, false},
    {CAMPTP_TYPE_INT64, 8, true},   {CAMPTP_TYPE_UINT64, 8, false},
    {CAMPTP_TYPE_INT128, 16, true}, {CAMPTP_TYPE_UINT128, 16, false},
};

// One value of `type` at the cursor into *out (while filling), its data in the block.
void ReadValue(ByteCursor& r, const DataType& type, uint16_t code, Block& block,
               CamPtpValue* out) {
  const ByteReader& data = r;
  if (type.isString) {
    const wire::PtpText text = wire::ReadPtpString(r);
    const char* utf8 = block.Text(data, text);
    if (out) *out = {code, 0, static_cast<uint32_t>(Utf8Size(data, text)), 0, 0, utf8};
    return;
  }
  // A single value is read as an array of one element, so both cases share the bounds check, the
  // Take and the copy.
  const wire::PtpArray array =
      type.isArray ? wire::ReadPtpArray(r, type.size) : wire::ReadPtpArray(r, type.size, 1);
  uint8_t* bytes = block.Take<uint8_t>(uint64_t{type.size} * array.count);
  // Returning only after the Take keeps the block's space the same with and without a record to
  // fill.
  if (!out) return;
  data.Copy(array.at, uint64_t{type.size} * array.count, bytes);  // little-endian: as sent
  uint64_t low = 0;
  if (!type.isArray) {
    // A 128-bit value puts only its low 8 bytes into the number; all 16 are in the copied bytes.
    // For arrays the number stays 0.
    const uint32_t n = type.size < 8 ? type.size : 8;
    // Goes from the highest byte down: bytes 34 12 become 0x1234.
    for (uint32_t i = n; i-- > 0;) low = (low << 8) | bytes[i];
  }
  int64_t signedValue = static_cast<int64_t>(low);
  if (type.isSigned && type.size < 8) {
    // Moves the value's sign bit to bit 63, and the shift back spreads it: INT8 0xFE is shifted by
    // 56 and comes back as -2. Sizes of 8 and more are kept out, since for 16 the subtraction
    // would wrap to an invalid shift.
    const unsigned shift = 64 - 8 * type.size;
    signedValue = static_cast<int64_t>(low << shift) >> shift;
  }
  *out = {code, 0, array.count, signedValue, type.isSigned ? static_cast<uint64_t>(signedValue) : low,
          bytes};
}

DataType Require(uint16_t code) {
  const DataType type = DescribeType(code);
  if (!type.known) camsdk::Fail(E_CAM_MALFORMED);
  return type;
}

}  // namespace

DataType DescribeType(uint16_t code) {
  if (code == CAMPTP_TYPE_STRING) return {0, false, false, true, true};
  const bool isArray = (code & 0xF000) == CAMPTP_TYPE_ARRAY;
  // An array code carries its element's code in the low 12 bits, so an array of UINT32 finds the
  // UINT32 row and gets size 4, the size of one element, with isArray set.
  const uint16_t element = isArray ? code & 0x0FFF : code;
  for (const TypeRow& row : kIntegerTypes)
    if (row.code == element) return {row.size, row.isSigned, isArray, false, true};
  // Leaves `known` false, which Require turns into E_CAM_MALFORMED.
  return {};
}

camsdk::TaskBlock DecodeDeviceInfo(const ByteReader& data) {
  return Block::Build([&](Block& block) {
    CamPtpDeviceInfo* info = block.Take<CamPtpDeviceInfo>(1);
    ByteCursor r = data;
    const uint16_t standardVersion = r.U16();
    const uint32_t vendorExtensionId = r.U32();
    const uint16_t vendorExtensionVersion = r.U16();
    const char* desc = block.Text(data, wire::ReadPtpString(r));
    const uint16_t functionalMode = r.U16();
    // Kept beside the copied lists because the record needs each array's count as well as its
    // pointer.
    wire::PtpArray arrays[5];
    const uint16_t* lists[5];
    for (int i = 0; i < 5; ++i) {
      arrays[i] = wire::ReadPtpArray(r, 2);
      lists[i] = block.U16s(data, arrays[i]);
    }
    const char* texts[4];
    for (const char*& text : texts) text = block.Text(data, wire::ReadPtpString(r));
    // Tested only here, after every string and list has gone through the block, so that their
    // space is asked for even without a record.
    if (!info) return;
    *info = {standardVersion, vendorExtensionVersion, vendorExtensionId, desc, functionalMode, 0,
             arrays[0].count, lists[0], arrays[1].count, arrays[2].count, lists[1], lists[2],
             arrays[3].count, arrays[4].count, lists[3], lists[4], texts[0], texts[1], texts[2],
             texts[3]};
  });
}

// Fills `info` as it reads, so a failure part way leaves the earlier fields written; the caller
// must not use the record then.
void DecodeStorageInfo(const ByteReader& data, CamPtpStorageInfo& info) {
  ByteCursor r = data;
  info.storageType = r.U16();
  info.filesystemType = r.U16();
  info.accessCapability = r.U16();
  info.reserved = 0;
  info.maxCapacity = r.U64();
  info.freeSpaceInBytes = r.U64();
  info.freeSpaceInImages = r.U32();
  CopyText(data, wire::ReadPtpString(r), info.description);
  CopyText(data, wire::ReadPtpString(r), info.volumeLabel);
}

// The numeric fields are packed on the wire, 52 bytes with no padding between 16-bit and 32-bit
// ones, so they are read one by one and not copied as a struct. The four strings follow, each
// starting where the previous one ended.
void DecodeObjectInfo(const ByteReader& data, CamPtpObjectInfo& info) {
  ByteCursor r = data;
  info.storageId = r.U32();
  info.objectFormat = r.U16();
  info.protectionStatus = r.U16();
  info.compressedSize = r.U32();
  info.thumbFormat = r.U16();
  info.thumbCompressedSize = r.U32();
  info.thumbPixWidth = r.U32();
  info.thumbPixHeight = r.U32();
  info.imagePixWidth = r.U32();
  info.imagePixHeight = r.U32();
  info.imageBitDepth = r.U32();
  info.parentObject = r.U32();
  info.associationType = r.U16();
  info.associationDesc = r.U32();
  info.sequenceNumber = r.U32();
  CopyText(data, wire::ReadPtpString(r), info.filename);
  CopyText(data, wire::ReadPtpString(r), info.captureDate);
  CopyText(data, wire::ReadPtpString(r), info.modificationDate);
  CopyText(data, wire::ReadPtpString(r), info.keywords);
}

camsdk::TaskBlock DecodePropertyDesc(const ByteReader& data) {
  return Block::Build([&](Block& block) {
    CamPtpPropertyDesc* desc = block.Take<CamPtpPropertyDesc>(1);
    ByteCursor r = data;
    const uint16_t propertyCode = r.U16();
    const uint16_t code = r.U16();
    const DataType type = Require(code);
    const uint8_t getSet = r.U8();
    // Stands in for the record when there is none, so that the member addresses below can be
    // formed without a null reference. ReadValue gets null in that case and nothing is written to
    // it.
    CamPtpPropertyDesc local = {};
    CamPtpPropertyDesc& d = desc ? *desc : local;
    ReadValue(r, type, code, block, desc ? &d.factoryDefault : nullptr);
    ReadValue(r, type, code, block, desc ? &d.current : nullptr);
    // The form byte has no fixed offset: it follows two values whose length depends on the
    // datatype.
    const uint8_t form = r.U8();
    uint16_t valueCount = 0;
    CamPtpValue* values = nullptr;
    if (form == CAMPTP_FORM_RANGE) {
      for (CamPtpValue* v : {&d.rangeMin, &d.rangeMax, &d.rangeStep})
        ReadValue(r, type, code, block, desc ? v : nullptr);
    } else if (form == CAMPTP_FORM_ENUMERATION) {
      valueCount = r.U16();
      // Tests on `values`, not `desc`, guard the elements, as this is a separate Take. With a
      // count of 0 the loop never runs.
      values = block.Take<CamPtpValue>(valueCount);
      for (uint32_t i = 0; i < valueCount; ++i)
        ReadValue(r, type, code, block, values ? &values[i] : nullptr);
    } else if (form != CAMPTP_FORM_NONE) {
      camsdk::Fail(E_CAM_MALFORMED);
    }
    if (!desc) return;
    d.propertyCode = propertyCode;
    d.dataType = code;
    d.writable = getSet != 0;
    d.form = form;
    d.valueCount = valueCount;
    d.values = values;
  });
}

camsdk::TaskBlock DecodeValue(const ByteReader& data, uint16_t dataType) {
  // The datatype comes from the caller and not from the data, so an unknown one is refused before
  // any block is built.
  const DataType type = Require(dataType);
  return Block::Build([&](Block& block) {
    CamPtpValue* value = block.Take<CamPtpValue>(1);
    ByteCursor r = data;
    ReadValue(r, type, dataType, block, value);
  });
}

camsdk::TaskBlock DecodeU32Array(const ByteReader& data, uint32_t& count) {
  ByteCursor r = data;
  const wire::PtpArray array = wire::ReadPtpArray(r, 4);
  // Set before the empty case returns, so a null block with count 0 means an empty array; failures
  // are raised instead.
  count = array.count;
  if (array.count == 0) return nullptr;
  camsdk::TaskBlock block(static_cast<uint8_t*>(camsdk::TaskAlloc(4ull * array.count)));
  if (!block) camsdk::Fail(E_OUTOFMEMORY);
  uint32_t* out = reinterpret_cast<uint32_t*>(block.get());
  // Reads each element through the bounded reader, which handles byte order and unaligned offsets;
  // element 2 comes from array.at + 8.
  for (uint32_t i = 0; i < array.count; ++i) out[i] = data.U32(array.at + 4ull * i);
  return block;
}

}  // namespace camptp
