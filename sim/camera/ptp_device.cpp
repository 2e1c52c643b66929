// The standard operations on the device: its DeviceInfo, listing what it answers, and its
// properties with their descriptions.
#include "sim/camera/handlers.h"
#include "sim/camera/ptp_encoder.h"

namespace camsim {
namespace {

// Answers for the device itself and for its properties, both out of the property list in the
// camera's state. Find turns a property code into its entry; PutValue writes a value in the
// entry's datatype, and ReadValue takes the same form apart again. A set passes through ReadValue
// and then Allowed before the entry changes, so later descriptions and reads show only accepted
// values. This constant is the PTP datatype code for a string, which has to be told apart before
// the integer helpers are used.
constexpr uint16_t kString = 0xFFFF;

// The operations of the PTP session, which a transport's camera answers itself.
constexpr uint16_t kSessionOperations[] = {kOpenSession, kCloseSession};
constexpr uint16_t kEvents[] = {kObjectAdded, kObjectRemoved, kCaptureComplete, kEventCode};
constexpr uint16_t kCaptureFormats[] = {0x3801};
constexpr uint16_t kImageFormats[] = {0x3801, 0x300D, 0x3000};

// Integer datatypes: the size of each, by code 1 (INT8) to 8 (UINT64).
uint32_t SizeOf(uint16_t type) { return type >= 1 && type <= 8 ? 1u << ((type - 1) / 2) : 0; }
// Odd codes are the signed types: 3 is INT16, 4 is UINT16. The string code is odd too, so callers
// must deal with strings first.
bool IsSigned(uint16_t type) { return type % 2 == 1; }

void PutValue(std::vector<uint8_t>& out, const SimProperty& p, int64_t value, const std::string& text) {
  if (p.dataType == kString) return PutString(out, text);
  // The cast keeps the two's complement bits, so the low bytes are right for negative values:
  // -3000 as INT16 goes out as 48 F4.
  PutLe(out, static_cast<uint64_t>(value), SizeOf(p.dataType));
}

// The pointer leads into the camera's property vector, so it must not be kept across a change to
// that vector.
SimProperty* Find(SimCamera& camera, uint32_t code) {
  for (SimProperty& p : camera.state.properties)
    if (p.code == code) return &p;
  return nullptr;
}

// A value sent for `p`, read from `data`; false when it is not one of its datatype.
bool ReadValue(const SimProperty& p, const std::vector<uint8_t>& data, int64_t& value, std::string& text) {
  if (p.dataType == kString) {
    // The count byte includes the NUL. "AB" is sent as count 3 and three 16-bit units, 1 + 2 * 3 =
    // 7 bytes; an empty text is the single byte 0.
    if (data.empty() || data.size() != 1 + 2u * data[0]) return false;
    text.clear();
    for (size_t i = 0; i + 1 < data[0]; ++i) {
      const uint32_t unit = Le(&data[1 + 2 * i], 2);
      if (unit == 0 || unit >= 0x80) return false;  // the camera's texts are ASCII
      text += static_cast<char>(unit);
    }
    // The count is tested first: for an empty text there is one byte, and size() - 2 would wrap.
    return data[0] == 0 || Le(&data[data.size() - 2], 2) == 0;
  }
  const uint32_t size = SizeOf(p.dataType);
  if (data.size() != size) return false;
  uint64_t raw = 0;
  for (uint32_t i = size; i-- > 0;) raw = (raw << 8) | data[i];
  // Moves the value's sign bit up to bit 63 so that the right shift copies it back down. INT16
  // 0xF448 has a shift of 48 and becomes -3000; an 8-byte value has a shift of 0 and needs no
  // extension.
  const unsigned shift = 64 - 8 * size;
  value = IsSigned(p.dataType) && shift ? static_cast<int64_t>(raw << shift) >> shift
                                        : static_cast<int64_t>(raw);
  return true;
}

bool Allowed(const SimProperty& p, int64_t value, const std::string& text) {
  // A range holds minimum, maximum and step, in that order, and the step must not be 0. With
  // -3000, 3000 and 500, -2500 lies 500 above the minimum and passes, while -2700 lies 300 above
  // it and is refused.
  if (p.form == 1) return value >= p.values[0] && value <= p.values[1] && (value - p.values[0]) % p.values[2] == 0;
  // With no form, every value that ReadValue could read is accepted, as for the date.
  if (p.form != 2) return true;
  if (p.dataType == kString) {
    for (const std::string& t : p.texts)
      if (t == text) return true;
    return false;
  }
  for (int64_t v : p.values)
    if (v == value) return true;
  return false;
}

}  // namespace

std::vector<SimProperty> DefaultProperties() {
  return {
      {0x5001, 0x0002, false, 100, 87, "", "", 1, {0, 100, 1}, {}},           // battery level
      {0x5003, kString, true, 0, 0, "6000x4000", "6000x4000", 2, {},          // image size
       {"6000x4000", "4000x2664", "3008x2000"}},
      {0x5005, 0x0004, true, 2, 2, "", "", 2, {1, 2, 4, 6}, {}},              // white balance
      {0x5007, 0x0004, true, 560, 560, "", "", 2, {280, 400, 560, 800, 1100}, {}},  // f-number
      {0x500D, 0x0006, true, 80, 80, "", "", 2, {10, 40, 80, 160, 10000}, {}},     // exposure time
      {0x500F, 0x0004, true, 400, 400, "", "", 2, {100, 200, 400, 800, 1600, 3200}, {}},  // ISO
      {0x5010, 0x0003, true, 0, 0, "", "", 1, {-3000, 3000, 500}, {}},        // exposure bias
      {0x5011, kString, true, 0, 0, "20240101T000000", "20240117T101500", 0, {}, {}},  // date
  };
}

uint16_t GetDeviceInfo(SimCamera& camera, const Command&, std::vector<uint8_t>& d) {
  // The dataset carries no field names or offsets, so a reader relies on exactly this order.
  PutLe(d, 100, 2);  // standard version 1.00
  PutLe(d, 0, 4);    // vendor extension ID, version and description: none
  PutLe(d, 0, 2);
  PutString(d, "");
  PutLe(d, 0, 2);    // functional mode: standard
  std::vector<uint16_t> operations(std::begin(kSessionOperations), std::end(kSessionOperations));
  // 0x101B is GetPartialObject, which refuses to run while partialObjects is off; the list must
  // agree with that.
  for (uint16_t code : SimCamera::OperationCodes())
    if (code != 0x101B || camera.state.partialObjects) operations.push_back(code);
  PutArray(d, operations);
  PutArray(d, std::vector<uint16_t>(std::begin(kEvents), std::end(kEvents)));
  std::vector<uint16_t> properties;
  for (const SimProperty& p : camera.state.properties) properties.push_back(p.code);
  PutArray(d, properties);
  PutArray(d, std::vector<uint16_t>(std::begin(kCaptureFormats), std::end(kCaptureFormats)));
  PutArray(d, std::vector<uint16_t>(std::begin(kImageFormats), std::end(kImageFormats)));
  PutString(d, "camsdk");
  PutString(d, "SIMCAM-1");
  PutString(d, "0.0.0.4");
  PutString(d, "20240117");
  return kOk;
}

uint16_t GetPropertyDesc(SimCamera& camera, const Command& c, std::vector<uint8_t>& d) {
  const SimProperty* p = Find(camera, c.params[0]);
  if (!p) return kPropertyNotSupported;
  PutLe(d, p->code, 2);
  PutLe(d, p->dataType, 2);
  d.push_back(p->writable ? 1 : 0);
  PutValue(d, *p, p->factory, p->factoryText);
  PutValue(d, *p, p->current, p->currentText);
  d.push_back(p->form);
  // A range is written without a count, as it has three values; the enumerations below start with
  // a 16-bit count.
  if (p->form == 1)
    for (int64_t v : p->values) PutValue(d, *p, v, "");
  if (p->form == 2 && p->dataType == kString) {
    PutLe(d, p->texts.size(), 2);
    for (const std::string& t : p->texts) PutValue(d, *p, 0, t);
  } else if (p->form == 2) {
    PutLe(d, p->values.size(), 2);
    for (int64_t v : p->values) PutValue(d, *p, v, "");
  }
  return kOk;
}

uint16_t GetPropertyValue(SimCamera& camera, const Command& c, std::vector<uint8_t>& d) {
  const SimProperty* p = Find(camera, c.params[0]);
  if (!p) return kPropertyNotSupported;
  PutValue(d, *p, p->current, p->currentText);
  return kOk;
}

uint16_t SetPropertyValue(SimCamera& camera, const Command& c, std::vector<uint8_t>&) {
  SimProperty* p = Find(camera, c.params[0]);
  if (!p) return kPropertyNotSupported;
  if (!p->writable) return kAccessDenied;
  int64_t value = 0;
  std::string text;
  // ReadValue must run first, since it fills what Allowed tests. A failure in either leaves the
  // property untouched.
  if (!ReadValue(*p, c.data, value, text) || !Allowed(*p, value, text)) return kInvalidValue;
  p->current = value;
  p->currentText = text;
  return kOk;
}

}  // namespace camsim
