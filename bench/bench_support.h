// What every benchmark case shares: a device that answers at once with a fixed answer, a
// session over buffers of chosen sizes, the SDK's and the floors' functions loaded from
// their libraries, and the case itself: three sides (the physical floor, the naive floor,
// the SDK), each set up and checked before it is timed. No benchmark framework here: the
// Google Benchmark program (bench_main.cpp) and the self-contained harness the Windows
// build runs under Wine (harness_main.cpp) time the same cases.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "camsdk.h"
#include "bench/floors/floors.h"
#include "bench/not_counted.h"
#include "testing/escape_double.h"

namespace camsdk_bench {

// Answers every escape by copying its fixed answer into the response buffer. The copy is
// the device's work, not the caller's: callgrind does not count it (collection is off
// while it runs), and the case's device side times it alone (Replay), so that each side's
// time is reported without it.
class InstantDevice : public camsdk_test::EscapeDouble<InstantDevice> {
 public:
  // The answer: response code 0x2001, the rest of the header zero, then `readData`.
  void AnswerWith(const std::vector<uint8_t>& readData) {
    answer_.assign(30, 0);
    answer_[0] = 0x01;
    answer_[1] = 0x20;
    answer_.insert(answer_.end(), readData.begin(), readData.end());
  }

  HRESULT OnEscape(uint32_t, uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                   uint32_t* actual) {
    CAMSDK_BENCH_NOT_COUNTED(*actual = CopyAnswer(answer_, out, outSize));
    last_ = {in, inSize, out, outSize};
    return S_OK;
  }

  // The escape the last call made, again, through the interface: the device's own work.
  void Replay() {
    auto* self = static_cast<CamEscapeDevice*>(device());
    uint32_t actual = 0;
    self->lpVtbl->Escape(self, 0x100, last_.in, last_.inSize, last_.out, last_.outSize, &actual);
  }

 private:
  struct Call {
    uint8_t* in = nullptr;
    uint32_t inSize = 0;
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
  };
  std::vector<uint8_t> answer_ = {0x01, 0x20};
  Call last_;
};

// The smallest buffers a host may give (the long response is chosen per case).
inline constexpr uint32_t kShortCommand = 293;
inline constexpr uint32_t kShortResponse = 287;
inline constexpr uint32_t kLongCommand = 38;
inline constexpr uint32_t kOneMiB = 1u << 20;
inline constexpr uint32_t kResponseHeader = 30;

// A long response buffer of exactly the answer's size: the smallest a host may give.
inline uint32_t FittingResponse(const std::vector<uint8_t>& readData) {
  return kResponseHeader + static_cast<uint32_t>(readData.size());
}

class BenchSession {
 public:
  explicit BenchSession(uint32_t longResponseSize = 4096)
      : shortCommand_(kShortCommand), shortResponse_(kShortResponse), longCommand_(kLongCommand),
        longResponse_(longResponseSize) {
    s.device = device.device();
    s.shortCommand = shortCommand_.data();
    s.shortCommandSize = kShortCommand;
    s.shortResponse = shortResponse_.data();
    s.shortResponseSize = kShortResponse;
    s.longCommand = longCommand_.data();
    s.longCommandSize = kLongCommand;
    s.longResponse = longResponse_.data();
    s.longResponseSize = longResponseSize;
  }
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;

  // Everything an exchange leaves in the session: the four buffers and the bookkeeping.
  std::string Bytes() const {
    std::string bytes;
    for (const auto* buffer : {&shortCommand_, &shortResponse_, &longCommand_, &longResponse_})
      bytes.append(buffer->begin(), buffer->end());
    for (uint32_t member : {s.lastCommandLength, s.lastResponseLength, s.longPairInUse,
                            s.exchangeStarted})
      bytes.append(reinterpret_cast<const char*>(&member), sizeof member);
    return bytes;
  }

  // What every exchange zero-fills, the contract's due: both buffers of the pair it used
  // at their recorded sizes (a read on the long pair, anything else on the short one).
  uint64_t ZeroedBytes() const {
    return s.longPairInUse ? uint64_t{s.longCommandSize} + s.longResponseSize
                           : uint64_t{s.shortCommandSize} + s.shortResponseSize;
  }

  InstantDevice device;
  CamSession s = {};

 private:
  std::vector<uint8_t> shortCommand_, shortResponse_, longCommand_, longResponse_;
};

// The bytes of any record, for comparing what two sides left.
template <class T>
std::string BytesOf(const T* records, size_t n = 1) {
  return std::string(reinterpret_cast<const char*>(records), sizeof(T) * n);
}

// The exported function `symbol` of library `library` (loaded once, kept loaded).
void* LoadSymbol(const char* library, const char* symbol);
template <class Function>
Function Load(const char* library, const char* symbol) {
  return reinterpret_cast<Function>(LoadSymbol(library, symbol));
}
template <class Function>
Function LoadFloor(const char* symbol) {
  return Load<Function>("camsdk_floors", symbol);
}

// The sides of a case, in the order they are reported: the two floors, the SDK, and the
// device double alone (its copy of the answer, which every other side's time is reported
// without).
enum class Side : uint8_t { kPhysical, kNaive, kSdk, kDevice };
inline constexpr Side kSides[] = {Side::kPhysical, Side::kNaive, Side::kSdk, Side::kDevice};
inline constexpr size_t kSideCount = std::size(kSides);
inline const char* NameOf(Side side) {
  return side == Side::kPhysical ? "physical"
         : side == Side::kNaive  ? "naive"
         : side == Side::kSdk    ? "sdk"
                                 : "device";
}

// One side of a case, set up: Run(n) makes n calls as a host would, each followed by what
// the host does with what it got (freeing a list).
class Runner {
 public:
  virtual ~Runner() = default;
  virtual void Run(uint64_t n) = 0;
};

// What a case is measured against: the most the SDK's instructions may be, as a multiple
// of the physical floor's (0: no goal).
struct Goal {
  double xPhysical = 0;
};

struct Case {
  std::string id;  // <operation>/<case>
  // Sets up `side` and checks it against the SDK's call: null, with *error said, when the
  // SDK's call failed or the side does not leave the bytes it must.
  std::function<std::unique_ptr<Runner>(Side side, std::string* error)> make;
  Goal goal;
  // The bytes each call zero-fills (ZeroedBytes), known once a side is made.
  std::shared_ptr<uint64_t> zeroed = std::make_shared<uint64_t>(0);
};
std::vector<Case>& Cases();

// A case from its parts, each a callable over a Fixture (the session and the caller's
// records of one side), made by make() as a std::unique_ptr<Fixture>:
//   sdk, naive    one call (HRESULT); physical  the physical floor's one call
//   release       what the host does after each call
//   same          the bytes the naive floor must leave as the SDK does (the session's
//                 buffers and bookkeeping, the records, a list's contents)
//   samePhysical  the bytes the physical floor must leave as the SDK does (a write's data
//                 phase, the records, a list's contents)
template <class Make, class Sdk, class Naive, class Physical, class Release, class Same,
          class SamePhysical>
void AddCase(std::string id, Goal goal, Make make, Sdk sdk, Naive naive, Physical physical,
             Release release, Same same, SamePhysical samePhysical) {
  using Fixture = typename decltype(make())::element_type;
  auto loop = [](std::unique_ptr<Fixture> fixture, auto call) -> std::unique_ptr<Runner> {
    class Loop : public Runner {
     public:
      Loop(std::unique_ptr<Fixture> f, decltype(call) c) : f_(std::move(f)), call_(c) {}
      void Run(uint64_t n) override {
        for (uint64_t i = 0; i < n; ++i) call_(*f_);
      }

     private:
      std::unique_ptr<Fixture> f_;
      decltype(call) call_;
    };
    return std::make_unique<Loop>(std::move(fixture), call);
  };
  auto zeroed = std::make_shared<uint64_t>(0);
  Cases().push_back({id, [=](Side side, std::string* error) -> std::unique_ptr<Runner> {
    const std::unique_ptr<Fixture> reference = make();
    if (sdk(*reference) != S_OK) {
      *error = id + ": the SDK's call failed";
      return nullptr;
    }
    *zeroed = reference->b.ZeroedBytes();
    std::unique_ptr<Fixture> fixture = make();
    if (side == Side::kDevice) {  // the escape the SDK's call made, alone
      release(*reference);
      sdk(*fixture);
      release(*fixture);
      return loop(std::move(fixture), [](Fixture& f) { f.b.device.Replay(); });
    }
    bool ok = true;
    if (side == Side::kNaive) {
      ok = naive(*fixture) == S_OK && same(*fixture) == same(*reference);
      release(*fixture);
    } else if (side == Side::kPhysical) {
      physical(*fixture);
      ok = samePhysical(*fixture) == samePhysical(*reference);
      release(*fixture);
    }
    release(*reference);
    if (!ok) {
      *error = id + ": the " + NameOf(side) + " floor left other bytes than the SDK";
      return nullptr;
    }
    if (side == Side::kSdk) return loop(std::move(fixture), [=](Fixture& f) { sdk(f); release(f); });
    if (side == Side::kNaive) return loop(std::move(fixture), [=](Fixture& f) { naive(f); release(f); });
    return loop(std::move(fixture), [=](Fixture& f) { physical(f); release(f); });
  }, goal, zeroed});
}

// Each file of cases adds its own.
void AddCommandCases();
void AddDataGroupCases();
void AddTagListCases();
void AddFileInfoCases();

inline void AddAllCases() {
  AddCommandCases();
  AddDataGroupCases();
  AddTagListCases();
  AddFileInfoCases();
}

}  // namespace camsdk_bench
