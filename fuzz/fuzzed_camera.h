// A camera whose every answer comes from the fuzz input: the recorded buffer sizes (and
// whether a buffer is there at all), the escape's HRESULT, the byte count it reports
// (also beyond the buffer), and the response bytes themselves. Every buffer is allocated
// at exactly its recorded size, so any access past it is caught by AddressSanitizer.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "camsdk.h"

namespace camsdk_fuzz {

class FuzzedCamera {
 public:
  // Takes the exchange's details from the front of the input; the response bytes are
  // what remains after `TakeResponse`.
  explicit FuzzedCamera(FuzzedDataProvider& in) : self_{&kTable, this} {
    shortCommand_ = Buffer(in, 293, 400, session.shortCommandSize);
    shortResponse_ = Buffer(in, 287, 400, session.shortResponseSize);
    longCommand_ = Buffer(in, 38, 64, session.longCommandSize);
    longResponse_ = Buffer(in, 4096, 1 << 16, session.longResponseSize);
    session.device = &self_;
    session.shortCommand = shortCommand_.get();
    session.shortResponse = shortResponse_.get();
    session.longCommand = longCommand_.get();
    session.longResponse = longResponse_.get();

    static constexpr HRESULT kResults[] = {S_OK, S_OK, S_OK, S_OK, S_FALSE, E_FAIL,
                                           static_cast<HRESULT>(0x8007001F)};
    result_ = in.PickValueInArray(kResults);
    if (in.ConsumeBool()) reportedCount_ = in.ConsumeIntegral<uint32_t>();
  }

  // The rest of the input is the response: code, header and read data.
  void TakeResponse(FuzzedDataProvider& in) { response_ = in.ConsumeRemainingBytes<uint8_t>(); }

  CamSession session = {};

 private:
  struct Self {
    const CamEscapeDeviceVtbl* lpVtbl;
    FuzzedCamera* owner;
  };

  // A buffer of a size chosen by the input: mostly the usual size, sometimes any size
  // up to `most`, rarely none at all.
  static std::unique_ptr<uint8_t[]> Buffer(FuzzedDataProvider& in, uint32_t usual, uint32_t most,
                                           uint32_t& size) {
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    if (choice == 0xFF) {
      size = usual;
      return nullptr;
    }
    size = choice < 0xC0 ? usual : in.ConsumeIntegralInRange<uint32_t>(0, most);
    return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
  }

  static HRESULT Escape(CamEscapeDevice* self, uint32_t, uint8_t*, uint32_t, uint8_t* out,
                        uint32_t outSize, uint32_t* actual) {
    FuzzedCamera& c = *reinterpret_cast<Self*>(self)->owner;
    const size_t n = c.response_.size() < outSize ? c.response_.size() : outSize;
    if (n) std::memcpy(out, c.response_.data(), n);
    *actual = c.reportedCount_.value_or(static_cast<uint32_t>(n));
    return c.result_;
  }
  static HRESULT QueryInterface(CamEscapeDevice*, const void*, void**) { return E_NOINTERFACE; }
  static uint32_t Reference(CamEscapeDevice*) { return 1; }
  static HRESULT ErrorInfo(CamEscapeDevice*, void**) { return E_FAIL; }
  static constexpr CamEscapeDeviceVtbl kTable = {QueryInterface, Reference, Reference,
                                                 ErrorInfo, Escape};

  Self self_;
  std::unique_ptr<uint8_t[]> shortCommand_, shortResponse_, longCommand_, longResponse_;
  HRESULT result_ = S_OK;
  std::optional<uint32_t> reportedCount_;
  std::vector<uint8_t> response_;
};

// Stops the fuzzer with a report when an invariant of the SDK does not hold.
#define FUZZ_CHECK(condition)                                                     \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

}  // namespace camsdk_fuzz
