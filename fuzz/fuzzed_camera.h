// A camera whose every answer comes from the fuzz input: the recorded buffer sizes (and
// whether a buffer is there at all), the escape's HRESULT, the byte count it reports
// (also beyond the buffer), which task allocation fails, and the response bytes
// themselves, which may be stretched to any length up to 1 MiB and more by repeating
// their tail. Every buffer is allocated at exactly its recorded size, so any access past
// it is caught by AddressSanitizer.
//
// Input layout: the control bytes the camera and the target take, front to back, then
// the response (code, header, read data). A seed is its control bytes followed by an
// answer of the simulated camera (see make_seeds.cpp).
//
// Each target is written once with CAMSDK_FUZZ_TARGET and built twice: as a libFuzzer
// target (the library's objects linked in, task memory through the test allocator), and
// into the replay host (fuzz/replay.cpp), which runs every corpus input through the
// built libraries, native or Windows, and writes down what each call did, for the two
// platforms' records to be compared byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camsdk.h"
#include "escape_double.h"
#include "test_allocator.h"

#if defined(CAMSDK_REPLAY)
#include "sdk.h"
// The function from its library's test build, loaded as a host loads it.
#define CAMSDK_FUZZ_CALL(Op) camsdk_test::Op##Seam()
#else
#define CAMSDK_FUZZ_CALL(Op) nxl_##Op
#endif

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

// What a call did, written down for the replay; in a fuzz target it keeps nothing.
class Record {
 public:
  explicit Record(bool keep = false) : keep_(keep) {}
  void Value(const char* what, uint64_t value) {
    if (keep_) text_ += std::string(what) + " " + std::to_string(value) + "\n";
  }
  void Bytes(const char* what, const void* bytes, size_t size) {
    if (!keep_) return;
    static constexpr char kHex[] = "0123456789abcdef";
    text_ += std::string(what) + " ";
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = static_cast<const uint8_t*>(bytes)[i];
      text_ += kHex[b >> 4];
      text_ += kHex[b & 15];
    }
    text_ += "\n";
  }
  const std::string& text() const { return text_; }

 private:
  bool keep_;
  std::string text_;
};

// The largest long response buffer the camera offers: past 1 MiB, so the tag-list reads'
// bound on what values may add up to (16 x (len + 4) + 1 MiB) is exercised at its size.
inline constexpr uint32_t kMostLongResponse = (1u << 20) + 64;

class FuzzedCamera : public camsdk_test::EscapeDouble<FuzzedCamera> {
 public:
  // Control bytes: a buffer choice for each of the four buffers, the escape's result, the
  // reported count, the failing allocation, the stretch. Byte 0 of each buffer choice:
  // below 0xC0 the usual size, 0xFF no buffer, else a size taken from the next four
  // bytes, up to the most >> (its low 4 bits): small sizes as often as large ones. The
  // failing allocation: below 0xC0 none, else the next byte + 1st from now. The stretch:
  // below 0xC0 none, else the response is stretched to a length taken the same way from
  // the next four bytes, by repeating its last (next byte + 1) bytes.
  explicit FuzzedCamera(FuzzInput& in) {
    shortCommand_ = Buffer(in, 293, 400, session.shortCommandSize);
    shortResponse_ = Buffer(in, 287, 400, session.shortResponseSize);
    longCommand_ = Buffer(in, 38, 64, session.longCommandSize);
    longResponse_ = Buffer(in, 4096, kMostLongResponse, session.longResponseSize);
    session.device = device();
    session.shortCommand = shortCommand_.get();
    session.shortResponse = shortResponse_.get();
    session.longCommand = longCommand_.get();
    session.longResponse = longResponse_.get();

    static constexpr HRESULT kResults[] = {S_OK, S_FALSE, E_FAIL, static_cast<HRESULT>(0x8007001F)};
    const uint8_t result = in.Byte();
    result_ = result < 0xF0 ? S_OK : kResults[result % 4];
    if (in.Bool()) reportedCount_ = in.U32();
    if (in.Byte() >= 0xC0) failAt_ = 1 + in.Byte();
    if (const uint8_t stretch = in.Byte(); stretch >= 0xC0) {
      stretchTo_ = Size(in, stretch, kMostLongResponse);
      stretchTail_ = 1 + in.Byte();
    }
  }

  // The rest of the input is the response, stretched as the control bytes chose.
  void TakeResponse(FuzzInput& in) {
    response_ = in.Rest();
    const size_t tail = std::min<size_t>(stretchTail_, response_.size());
    if (tail == 0) return;
    // Whole periods of the tail, doubling: what is appended continues the period.
    const size_t from = response_.size() - tail;
    response_.reserve(stretchTo_);
    while (response_.size() < stretchTo_) {
      const size_t at = response_.size();
      const size_t n = std::min(at - from, stretchTo_ - at);
      response_.resize(at + n);
      std::memcpy(response_.data() + at, response_.data() + from, n);
    }
  }
  std::vector<uint8_t>& response() { return response_; }

  // Starts counting task allocations, failing the one the control bytes chose; call just
  // before the SDK function.
  void ArmAllocator() const { camsdk_test_alloc_reset(failAt_); }
  // True when the call reached the allocation chosen to fail.
  bool AllocationFailed() const { return failAt_ != 0 && camsdk_test_alloc_calls() >= failAt_; }

  // The session's bookkeeping and what the camera was sent, for the replay.
  void RecordExchange(Record& out) const {
    out.Value("calls", static_cast<uint64_t>(calls));
    out.Bytes("command", lastCommand.data(), lastCommand.size());
    out.Value("lastCommandLength", session.lastCommandLength);
    out.Value("lastResponseLength", session.lastResponseLength);
    out.Value("longPairInUse", session.longPairInUse);
    out.Value("exchangeStarted", session.exchangeStarted);
    out.Value("allocations", static_cast<uint64_t>(camsdk_test_alloc_calls()));
    out.Value("allocatedBytes", static_cast<uint64_t>(camsdk_test_alloc_bytes()));
    out.Value("held", static_cast<uint64_t>(camsdk_test_alloc_live()));
  }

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
    size = choice < 0xC0 ? usual : Size(in, choice, most);
    return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
  }
  static uint32_t Size(FuzzInput& in, uint8_t choice, uint32_t most) {
    return static_cast<uint32_t>(in.InRange(0, most >> (choice & 15)));
  }

  std::unique_ptr<uint8_t[]> shortCommand_, shortResponse_, longCommand_, longResponse_;
  HRESULT result_ = S_OK;
  std::optional<uint32_t> reportedCount_;
  int64_t failAt_ = 0;
  uint32_t stretchTo_ = 0;
  uint32_t stretchTail_ = 0;
  std::vector<uint8_t> response_;
};

inline bool Same(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// Stops the fuzzer (or the replay) with a report when a promise of the SDK does not hold.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);   \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

// The targets the replay host knows, by the name of their corpus directory.
using Target = void (*)(const uint8_t* data, size_t size, Record& out);
struct RegisteredTarget {
  const char* name;
  Target run;
};
inline std::vector<RegisteredTarget>& Targets() {
  static std::vector<RegisteredTarget> targets;
  return targets;
}
inline bool Register(const char* name, Target run) {
  Targets().push_back({name, run});
  return true;
}

}  // namespace camsdk_fuzz

// CAMSDK_FUZZ_TARGET(name) { body }: the body runs one input (data, size), checks the
// SDK's promises with FUZZ_CHECK, and writes down what the call did in `out`.
#if defined(CAMSDK_REPLAY)
#define CAMSDK_FUZZ_ENTRY(name) \
  [[maybe_unused]] static const bool name##_registered = camsdk_fuzz::Register(#name, name##_run);
#else
#define CAMSDK_FUZZ_ENTRY(name)                                                 \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {    \
    camsdk_fuzz::Record out;                                                    \
    name##_run(data, size, out);                                                \
    return 0;                                                                   \
  }
#endif
#define CAMSDK_FUZZ_TARGET(name)                                                          \
  static void name##_run(const uint8_t* data, size_t size, camsdk_fuzz::Record& out);    \
  CAMSDK_FUZZ_ENTRY(name)                                                                 \
  static void name##_run(const uint8_t* data, size_t size, camsdk_fuzz::Record& out)
