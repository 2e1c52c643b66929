// The decoders of the datasets the standard operations answer with. Each reads only the
// bytes of `data`, raises E_CAM_MALFORMED (or E_OUTOFMEMORY) through the single exit,
// and writes nothing the caller owns: the operations copy a decoded record out only once
// it is whole.
#pragma once

#include <cstdint>

#include "camptp.h"
#include "core/platform.h"
#include "core/single_exit.h"

namespace camptp {

using camsdk::ByteReader;

camsdk::TaskBlock DecodeDeviceInfo(const ByteReader& data);
void DecodeStorageInfo(const ByteReader& data, CamPtpStorageInfo& info);
void DecodeObjectInfo(const ByteReader& data, CamPtpObjectInfo& info);
camsdk::TaskBlock DecodePropertyDesc(const ByteReader& data);
camsdk::TaskBlock DecodeValue(const ByteReader& data, uint16_t dataType);
// A u32 array dataset (storage IDs, object handles) into a block of its elements; null
// for none.
camsdk::TaskBlock DecodeU32Array(const ByteReader& data, uint32_t& count);

// A PTP datatype: the size of one element (0 for the string, and for a code PTP does not
// define), whether it is signed, and whether it is an array.
struct DataType {
  uint32_t size = 0;
  bool isSigned = false;
  bool isArray = false;
  bool isString = false;
  bool known = false;
};
DataType DescribeType(uint16_t code);

}  // namespace camptp
