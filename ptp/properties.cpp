// Device properties: the description and the value decoded by datatype, and a value
// encoded by its datatype for SetDevicePropValue.
#include <cstring>
#include <string_view>

#include "camptp.h"
#include "core/export.h"
#include "core/single_exit.h"
#include "ptp/datasets.h"
#include "ptp/transaction.h"
#include "ptp/utf8.h"

using camsdk::CheckArguments;
using camsdk::RunOperation;

namespace {

constexpr uint32_t kMaxStringUnits = 254;  // with the NUL, what the count byte can say

// The UTF-16 units of NUL-terminated UTF-8 `text` to `emit`; false when it is not UTF-8.
template <class Emit>
bool Utf16Units(const char* text, Emit emit) {
  for (std::string_view rest(text); !rest.empty();) {
    uint32_t c = 0;
    const size_t n = camptp::DecodeUtf8(rest, c);
    if (n == 0) return false;
    rest.remove_prefix(n);
    if (c >= 0x10000) {
      emit(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      emit(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      emit(static_cast<uint16_t>(c));
    }
  }
  return true;
}

// Encodes *value as its datatype says into `out` (with room for `capacity` bytes); the
// encoded size, or a failure raised.
uint64_t Encode(const CamPtpValue& value, uint8_t* out, uint64_t capacity) {
  const camptp::DataType type = camptp::DescribeType(value.dataType);
  if (!type.known) camsdk::Fail(E_INVALIDARG);
  camsdk::ByteWriter w(out, capacity);
  auto fail = [] { camsdk::Fail(E_INVALIDARG); };
  if (type.isString) {
    if (!value.data) fail();
    uint64_t units = 0;
    if (!Utf16Units(static_cast<const char*>(value.data), [&](uint16_t) { ++units; }) ||
        units > kMaxStringUnits)
      fail();
    if (units == 0) return capacity >= 1 ? (w.U8(0, 0), 1) : (fail(), 0);
    const uint64_t size = 1 + 2 * (units + 1);
    if (size > capacity) fail();
    w.U8(0, static_cast<uint8_t>(units + 1));
    uint64_t at = 1;
    Utf16Units(static_cast<const char*>(value.data), [&](uint16_t u) { w.U16(at, u), at += 2; });
    w.U16(at, 0);
    return size;
  }
  if (type.isArray) {
    const uint64_t size = 4 + uint64_t{type.size} * value.count;
    if ((value.count != 0 && !value.data) || size > capacity) fail();
    w.U32(0, value.count);
    w.Bytes(4, value.data, size - 4);  // host order is little-endian on every target
    return size;
  }
  if (type.size > capacity) fail();
  if (value.data) {
    w.Bytes(0, value.data, type.size);
  } else {
    const uint64_t bits = type.isSigned ? static_cast<uint64_t>(value.signedValue) : value.unsignedValue;
    for (uint32_t i = 0; i < type.size; ++i)
      w.U8(i, i < 8 ? static_cast<uint8_t>(bits >> (8 * i))
                    : (type.isSigned && value.signedValue < 0 ? 0xFF : 0));
  }
  return type.size;
}

}  // namespace

CAMSDK_EXPORT HRESULT camptp_get_property_desc(CamSession* session, uint16_t code,
                                               CamPtpPropertyDesc** desc) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, desc);
    const auto data = camptp::Run(s, {CAMPTP_OP_GET_DEVICE_PROP_DESC, {code}});
    *desc = reinterpret_cast<CamPtpPropertyDesc*>(camptp::DecodePropertyDesc(data).release());
    return S_OK;
  });
}

CAMSDK_EXPORT HRESULT camptp_get_property_value(CamSession* session, uint16_t code,
                                                uint16_t dataType, CamPtpValue** value) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, value);
    if (!camptp::DescribeType(dataType).known) return E_INVALIDARG;
    const auto data = camptp::Run(s, {CAMPTP_OP_GET_DEVICE_PROP_VALUE, {code}});
    *value = reinterpret_cast<CamPtpValue*>(camptp::DecodeValue(data, dataType).release());
    return S_OK;
  });
}

CAMSDK_EXPORT HRESULT camptp_set_property_value(CamSession* session, uint16_t code,
                                                const CamPtpValue* value) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, value);
    // The value is encoded straight into the command's data area of the short pair; the
    // exchange then zero-fills the buffer, so it is built in a copy first.
    if (!s.shortCommand || !s.shortResponse || s.shortCommandSize < wire::kCommandHeaderSize ||
        s.shortResponseSize < CAM_RESPONSE_HEADER_SIZE)
      return E_FAIL;
    const uint64_t room = s.shortCommandSize - wire::kCommandHeaderSize;
    camsdk::TaskBlock encoded(static_cast<uint8_t*>(camsdk::TaskAlloc(room ? room : 1)));
    if (!encoded) return E_OUTOFMEMORY;
    const uint64_t size = Encode(*value, encoded.get(), room);
    camptp::Run(s, {CAMPTP_OP_SET_DEVICE_PROP_VALUE, {code}, wire::NextPhase::kWrite,
                    camsdk::ByteReader(encoded.get(), size)});
    return S_OK;
  });
}
