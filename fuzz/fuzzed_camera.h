// A camera whose every answer comes from the fuzz input: the recorded buffer sizes (and
// whether a buffer is there at all), the escape's HRESULT, the byte count it reports
// (also beyond the buffer), and the response bytes themselves. Every buffer is allocated
// at exactly its recorded size, so any access past it is caught by AddressSanitizer.
//
// Input layout: the control bytes the camera and the target take, front to back, then
// the response (code, header, read data). A seed is its control bytes followed by an
// answer of the simulated camera (see make_seeds.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "camsdk.h"
#include "escape_double.h"

namespace camsdk_fuzz {

// Reads control values from the front of the input; past its end every value is 0.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  bool Bool() { return Byte() & 1; }
  // A value in [low, high].
  int64_t InRange(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(U32() % static_cast<uint64_t>(high - low + 1));
  }
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> rest(data_ + (at_ < size_ ? at_ : size_), data_ + size_);
    at_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FuzzedCamera : public camsdk_test::EscapeDouble<FuzzedCamera> {
 public:
  // Control bytes: a buffer choice for each of the four buffers, the escape's result, the
  // reported count. Byte 0 of each choice: below 0xC0 the usual size, 0xFF no buffer,
  // else a size taken from the next four bytes.
  explicit FuzzedCamera(FuzzInput& in) {
    shortCommand_ = Buffer(in, 293, 400, session.shortCommandSize);
    shortResponse_ = Buffer(in, 287, 400, session.shortResponseSize);
    longCommand_ = Buffer(in, 38, 64, session.longCommandSize);
    longResponse_ = Buffer(in, 4096, 1 << 16, session.longResponseSize);
    session.device = device();
    session.shortCommand = shortCommand_.get();
    session.shortResponse = shortResponse_.get();
    session.longCommand = longCommand_.get();
    session.longResponse = longResponse_.get();

    static constexpr HRESULT kResults[] = {S_OK, S_FALSE, E_FAIL, static_cast<HRESULT>(0x8007001F)};
    const uint8_t result = in.Byte();
    result_ = result < 0xF0 ? S_OK : kResults[result % 4];
    if (in.Bool()) reportedCount_ = in.U32();
  }

  // The rest of the input is the response.
  void TakeResponse(FuzzInput& in) { response_ = in.Rest(); }

  CamSession session = {};

  // What the camera was sent.
  int calls = 0;
  std::vector<uint8_t> lastCommand;

  HRESULT OnEscape(uint32_t, uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                   uint32_t* actual) {
    ++calls;
    lastCommand.assign(in, in + inSize);
    const uint32_t copied = CopyAnswer(response_, out, outSize);
    *actual = reportedCount_.value_or(copied);
    return result_;
  }

 private:
  static std::unique_ptr<uint8_t[]> Buffer(FuzzInput& in, uint32_t usual, uint32_t most,
                                           uint32_t& size) {
    const uint8_t choice = in.Byte();
    if (choice == 0xFF) {
      size = usual;
      return nullptr;
    }
    size = choice < 0xC0 ? usual : static_cast<uint32_t>(in.InRange(0, most));
    return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
  }

  std::unique_ptr<uint8_t[]> shortCommand_, shortResponse_, longCommand_, longResponse_;
  HRESULT result_ = S_OK;
  std::optional<uint32_t> reportedCount_;
  std::vector<uint8_t> response_;
};

inline bool Same(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// Stops the fuzzer with a report when a promise of the SDK does not hold.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);   \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

}  // namespace camsdk_fuzz
