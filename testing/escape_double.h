// The escape interface's layout for the doubles of tests, fuzz targets and benchmarks.
// Derived implements
//   HRESULT OnEscape(uint32_t code, uint8_t* in, uint32_t inSize, uint8_t* out,
//                    uint32_t outSize, uint32_t* actual);
// and device() is the pointer to put in CamSession.device. Every other method of the
// interface answers as a camera that offers nothing else.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "camsdk.h"

namespace camsdk_test {

template <class Derived>
class EscapeDouble {
 public:
  EscapeDouble(const EscapeDouble&) = delete;
  EscapeDouble& operator=(const EscapeDouble&) = delete;

  void* device() { return &self_; }

 protected:
  EscapeDouble() : self_{&kTable, static_cast<Derived*>(this)} {}
  ~EscapeDouble() = default;

  // Copies as much of `answer` as fits into the response buffer; returns the bytes copied.
  static uint32_t CopyAnswer(const std::vector<uint8_t>& answer, uint8_t* out, uint32_t outSize) {
    const size_t n = answer.size() < outSize ? answer.size() : outSize;
    if (n) std::memcpy(out, answer.data(), n);
    return static_cast<uint32_t>(n);
  }

 private:
  struct Self {
    const CamEscapeDeviceVtbl* lpVtbl;
    Derived* owner;
  };
  static HRESULT Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
                        uint8_t* out, uint32_t outSize, uint32_t* actual) {
    return reinterpret_cast<Self*>(self)->owner->OnEscape(code, in, inSize, out, outSize, actual);
  }
  static HRESULT QueryInterface(CamEscapeDevice*, const void*, void**) { return E_NOINTERFACE; }
  static uint32_t Reference(CamEscapeDevice*) { return 1; }
  static HRESULT ErrorInfo(CamEscapeDevice*, void**) { return E_FAIL; }
  static constexpr CamEscapeDeviceVtbl kTable = {QueryInterface, Reference, Reference,
                                                 ErrorInfo, Escape};
  Self self_;
};

}  // namespace camsdk_test
