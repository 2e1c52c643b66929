// What the tests of the standard operations share: a simulated camera in-process with a
// session over it, a camera that spoils chosen answers of the simulated one, and a sink
// that checks every byte of a download against the object's contents, computed on its
// own from the handle and the offset.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camptp.h"
#include "testing/escape_double.h"
#include "sim/camera/sim_camera.h"
#include "tests/support/test_session.h"

namespace camptp_test {

using camsdk_test::TestSession;

// A session's buffers for downloads: the long response buffer holds `longData` read data.
inline camsdk_test::BufferSizes Buffers(uint32_t longData = 1u << 20) {
  return {293, 287, 38, longData + CAM_RESPONSE_HEADER_SIZE};
}

// Byte `offset` of object `handle`, computed here from the contents' rule (sim_camera.h),
// not by the camera's code.
inline uint8_t ExpectedByte(uint32_t handle, uint64_t offset) {
  uint64_t x = (uint64_t{handle} << 40) + offset / 8 + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return static_cast<uint8_t>(x >> (8 * (offset % 8)));
}

// Checks each chunk against the contents as it arrives; `stopAfter` chunks, then it stops
// the download.
struct ContentCheck {
  uint32_t handle = 0;
  uint64_t received = 0, mismatches = 0;
  uint32_t chunks = 0, largest = 0;
  uint32_t stopAfter = UINT32_MAX;
  std::function<void()> afterFirstChunk;  // e.g. spoil the camera from then on

  static int Sink(void* context, const uint8_t* bytes, uint32_t size) {
    auto& self = *static_cast<ContentCheck*>(context);
    for (uint32_t i = 0; i < size; ++i)
      self.mismatches += bytes[i] != ExpectedByte(self.handle, self.received + i);
    self.received += size;
    self.largest = size > self.largest ? size : self.largest;
    if (++self.chunks == 1 && self.afterFirstChunk) self.afterFirstChunk();
    return self.chunks >= self.stopAfter ? 1 : 0;
  }
};

// The simulated camera with a hook on its answers: `spoil` may change the answer to each
// command (its operation code and the escape's response buffer and count) before the
// host sees it.
class SpoiledCamera : public camsdk_test::EscapeDouble<SpoiledCamera> {
 public:
  camsim::SimCamera camera;
  std::function<void(uint16_t opCode, uint8_t* out, uint32_t outSize, uint32_t* actual)> spoil;

  HRESULT OnEscape(uint32_t code, uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                   uint32_t* actual) {
    auto* inner = static_cast<CamEscapeDevice*>(camera.device());
    const HRESULT hr = inner->lpVtbl->Escape(inner, code, in, inSize, out, outSize, actual);
    if (spoil && inSize >= 2) spoil(static_cast<uint16_t>(in[0] | in[1] << 8), out, outSize, actual);
    return hr;
  }
};

// A PTP string as the camera sends it: the count with the NUL, the units, the NUL.
inline std::vector<uint8_t> PtpString(const std::string& text) {
  if (text.empty()) return {0};
  std::vector<uint8_t> s{static_cast<uint8_t>(text.size() + 1)};
  for (char c : text) s.insert(s.end(), {static_cast<uint8_t>(c), 0});
  s.insert(s.end(), {0, 0});
  return s;
}

inline void Append(std::vector<uint8_t>& out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace camptp_test
