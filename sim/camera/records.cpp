// The camera's state in the SDK's records, for the C interface's getters: each field set
// by its name from the camera's own value, so that a field misplaced in camsdk.h shows in
// a round trip instead of being mirrored.
#include <algorithm>

#include "sim/camera/sim_camera.h"

namespace camsim {
namespace {

uint8_t U8(const SimGroup& g, size_t bit) { return static_cast<uint8_t>(g.Value(bit)); }
uint16_t U16(const SimGroup& g, size_t bit) { return static_cast<uint16_t>(g.Value(bit)); }

}  // namespace

CamDataGrp1 Group1Record(const SimGroup& g) {
  CamDataGrp1 r = {};
  r.mask = g.mask;
  r.field0 = U8(g, 0), r.field1 = U8(g, 1), r.field2 = U8(g, 2), r.field3 = U8(g, 3);
  r.field4 = U8(g, 4), r.field5 = U8(g, 5), r.field6 = U8(g, 6), r.field7 = U8(g, 7);
  r.field8 = U8(g, 8), r.field9 = U16(g, 9), r.field10 = U8(g, 10), r.field11 = U16(g, 11);
  r.field12 = U8(g, 12), r.field13 = U8(g, 13), r.field14 = U8(g, 14), r.field15 = U8(g, 15);
  return r;
}

CamDataGrp2 Group2Record(const SimGroup& g) {
  CamDataGrp2 r = {};
  r.mask = g.mask;
  for (size_t bit = 0; bit < 16; ++bit) r.field[bit] = U8(g, bit);
  return r;
}

CamDataGrp4 Group4Record(const SimGroup& g) {
  CamDataGrp4 r = {};
  r.mask = g.mask;
  r.field0 = U8(g, 0), r.field1 = U8(g, 1), r.field2 = U8(g, 2), r.field3 = U8(g, 3);
  r.field4 = U8(g, 4), r.field5 = U8(g, 5), r.field6 = U8(g, 6), r.field7 = U8(g, 7);
  r.field8 = U8(g, 8), r.field9 = U8(g, 9), r.field10 = U8(g, 10);
  const std::span<const uint8_t> field11 = g.Field(11);  // six bytes, sent as they are
  std::copy(field11.begin(), field11.end(), r.field11);
  r.field12 = U8(g, 12), r.field13 = U8(g, 13);
  return r;
}

CamClockAdj ClockRecord(const SimClock& clock) {
  CamClockAdj r = {};
  r.adjust32 = clock.adjust32;
  r.adjust16 = clock.adjust16;
  return r;
}

}  // namespace camsim
