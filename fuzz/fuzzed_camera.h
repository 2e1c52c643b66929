// A camera whose every answer comes from the fuzz input: the recorded buffer sizes (and
// whether a buffer is there at all), the escape's HRESULT, the byte count it reports
// (also beyond the buffer), which task allocation fails, and the response bytes
// themselves, which may be stretched to any length up to 1 MiB and more by repeating
// their tail. Every buffer begins where its allocation begins and ends where the memory
// checker (AddressSanitizer, or valgrind's memcheck in the replay) has been told it does,
// so any access outside its recorded size is caught. The allocations are made once, each
// at the most any input can choose, and reused by every run: a fresh megabyte for every
// input would cost more than the call under test.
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
#include "testing/escape_double.h"
#include "testing/test_allocator.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define CAMSDK_FUZZ_HIDE(at, n) ASAN_POISON_MEMORY_REGION(at, n)
#define CAMSDK_FUZZ_SHOW(at, n) ASAN_UNPOISON_MEMORY_REGION(at, n)
#endif
#endif
#if !defined(CAMSDK_FUZZ_HIDE) && __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define CAMSDK_FUZZ_HIDE(at, n) VALGRIND_MAKE_MEM_NOACCESS(at, n)
#define CAMSDK_FUZZ_SHOW(at, n) VALGRIND_MAKE_MEM_UNDEFINED(at, n)
#endif
#if !defined(CAMSDK_FUZZ_HIDE)
#define CAMSDK_FUZZ_HIDE(at, n) ((void)(at), (void)(n))
#define CAMSDK_FUZZ_SHOW(at, n) ((void)(at), (void)(n))
#endif

// A helper of the harness's own, over the harness's own bytes, left out of the fuzzer's
// tracing and the sanitizers' checks: its loop over a megabyte would trace a comparison
// a byte and tell the fuzzer nothing about the SDK (kept out of line, so that no traced
// caller takes its loop in).
#if defined(__clang__)
#define CAMSDK_FUZZ_UNTRACED \
  __attribute__((no_sanitize("coverage", "address", "undefined"), noinline))
#else
#define CAMSDK_FUZZ_UNTRACED
#endif

#if defined(CAMSDK_REPLAY)
#include "testing/sdk.h"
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
  // The rest of the input, into `rest`.
  void Rest(std::vector<uint8_t>& rest) {
    rest.assign(data_ + (at_ < size_ ? at_ : size_), data_ + size_);
    at_ = size_;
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
// The long response buffer choice of the large class, for a target with a small ordinary
// one (FuzzedCamera).
inline constexpr uint8_t kLargeLong = 0xF0;

// The long response buffers a target's inputs choose from (FuzzedCamera).
struct LongResponseSizes {
  uint32_t usual = 4096;                  // for a choice below 0xC0
  uint32_t ordinary = kMostLongResponse;  // the most any other choice but kLargeLong takes
};

// The sum of the bytes modulo 256, for a target that seals an answer.
CAMSDK_FUZZ_UNTRACED inline uint8_t SumOf(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// One of the camera's buffers: an allocation of the most bytes it may have, made once,
// whose first `size` bytes are the buffer of a run; the memory checker is told that the
// bytes after them are not there. (The allocation's start, and so the buffer's, is
// where the checker's own guard begins: AddressSanitizer can mark the end of a region
// byte-exactly, but its start only at 8-byte granules.)
class ReusedBuffer {
 public:
  explicit ReusedBuffer(uint32_t most) : most_(most), bytes_(new uint8_t[most]) {
    CAMSDK_FUZZ_HIDE(bytes_.get(), most_);
  }
  ~ReusedBuffer() { CAMSDK_FUZZ_SHOW(bytes_.get(), most_); }
  ReusedBuffer(const ReusedBuffer&) = delete;
  ReusedBuffer& operator=(const ReusedBuffer&) = delete;

  // The buffer of `size` bytes (at most `most`), uninitialised as a fresh allocation;
  // Hide() takes it away again.
  uint8_t* Take(uint32_t size) {
    size_ = size;
    CAMSDK_FUZZ_SHOW(bytes_.get(), size_);
    return bytes_.get();
  }
  void Hide() {
    CAMSDK_FUZZ_HIDE(bytes_.get(), size_);
    size_ = 0;
  }

 private:
  uint32_t most_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t size_ = 0;
};

class FuzzedCamera : public camsdk_test::EscapeDouble<FuzzedCamera> {
 public:
  // Control bytes: a buffer choice for each of the four buffers, the escape's result, the
  // reported count, the failing allocation, the stretch. Byte 0 of each buffer choice:
  // below 0xC0 the usual size, 0xFF no buffer, else a size taken from the next four
  // bytes, up to the most >> (its low 4 bits): small sizes as often as large ones. The
  // failing allocation: below 0xC0 none, else the next byte + 1st from now. The stretch:
  // below 0xC0 none, else the response is stretched to a length taken the same way from
  // the next four bytes, by repeating its last (next byte + 1) bytes.
  //
  // A target whose call costs in proportion to the answer passes smaller `longSizes`: the
  // long response buffer's choice kLargeLong is then the large class (a size up to
  // kMostLongResponse, as for every target), and any other choice from 0xC0 takes a size
  // up to longSizes.ordinary >> (its low 4 bits), so most inputs run on a small buffer.
  explicit FuzzedCamera(FuzzInput& in, LongResponseSizes longSizes = {}) {
    static ReusedBuffer shortCommand(400), shortResponse(400), longCommand(64),
        longResponse(kMostLongResponse);
    session.device = device();
    session.shortCommand = Buffer(in, 293, shortCommand, 400, session.shortCommandSize);
    session.shortResponse = Buffer(in, 287, shortResponse, 400, session.shortResponseSize);
    session.longCommand = Buffer(in, 38, longCommand, 64, session.longCommandSize);
    session.longResponse = Buffer(in, longSizes.usual, longResponse, kMostLongResponse,
                                  session.longResponseSize, longSizes.ordinary);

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

  ~FuzzedCamera() {
    for (size_t i = 0; i < taken_; ++i) buffers_[i]->Hide();
  }

  // The rest of the input is the response, stretched as the control bytes chose, but no
  // further than the larger response buffer holds: no call sees a byte past it.
  void TakeResponse(FuzzInput& in) {
    in.Rest(response_);
    const size_t tail = std::min<size_t>(stretchTail_, response_.size());
    if (tail == 0) return;
    stretchTo_ = std::min(stretchTo_, std::max(session.shortResponseSize, session.longResponseSize));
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
  uint8_t* Buffer(FuzzInput& in, uint32_t usual, ReusedBuffer& buffer, uint32_t most,
                  uint32_t& size, uint32_t ordinary = 0) {
    const uint8_t choice = in.Byte();
    if (choice == 0xFF) {
      size = usual;
      return nullptr;
    }
    if (choice < 0xC0)
      size = usual;
    else if (ordinary != 0 && choice != kLargeLong)
      size = Size(in, choice, ordinary);
    else
      size = Size(in, choice, most);
    buffers_[taken_++] = &buffer;
    return buffer.Take(size);
  }
  static uint32_t Size(FuzzInput& in, uint8_t choice, uint32_t most) {
    return static_cast<uint32_t>(in.InRange(0, most >> (choice & 15)));
  }

  ReusedBuffer* buffers_[4] = {};  // the buffers taken, to be hidden again
  size_t taken_ = 0;
  HRESULT result_ = S_OK;
  std::optional<uint32_t> reportedCount_;
  int64_t failAt_ = 0;
  uint32_t stretchTo_ = 0;
  uint32_t stretchTail_ = 0;
  // Reused by every run, as the buffers are.
  std::vector<uint8_t>& response_ = [] () -> std::vector<uint8_t>& {
    static std::vector<uint8_t> response;
    return response;
  }();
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
