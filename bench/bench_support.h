// What every benchmark shares: a device that answers at once with a fixed answer, a
// session over buffers of chosen sizes, the SDK's functions loaded from their libraries,
// and the registration of a case beside its baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camsdk.h"
#include "escape_double.h"
#include "host_library.h"

namespace camsdk_bench {

// Answers every escape by copying its fixed answer into the response buffer.
class InstantDevice : public camsdk_test::EscapeDouble<InstantDevice> {
 public:
  // The answer: response code 0x2001, the rest of the header zero, then `readData`.
  void AnswerWith(const std::vector<uint8_t>& readData) {
    answer_.assign(30, 0);
    answer_[0] = 0x01;
    answer_[1] = 0x20;
    answer_.insert(answer_.end(), readData.begin(), readData.end());
  }

  // The escape exactly as the SDK calls it, for the baselines.
  HRESULT Call(uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize) {
    uint32_t actual = 0;
    auto* self = static_cast<CamEscapeDevice*>(device());
    return self->lpVtbl->Escape(self, 0x100, in, inSize, out, outSize, &actual);
  }

  HRESULT OnEscape(uint32_t, uint8_t*, uint32_t, uint8_t* out, uint32_t outSize, uint32_t* actual) {
    *actual = CopyAnswer(answer_, out, outSize);
    return S_OK;
  }

 private:
  std::vector<uint8_t> answer_ = {0x01, 0x20};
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

  // The work every exchange on a pair cannot avoid: zero both buffers at their recorded
  // sizes, place the data phase, and call the device once.
  void ExchangeFloor(bool longPair, const uint8_t* dataPhase, uint32_t n) {
    uint8_t* command = longPair ? s.longCommand : s.shortCommand;
    uint8_t* response = longPair ? s.longResponse : s.shortResponse;
    const uint32_t commandSize = longPair ? s.longCommandSize : s.shortCommandSize;
    const uint32_t responseSize = longPair ? s.longResponseSize : s.shortResponseSize;
    std::memset(command, 0, commandSize);
    std::memset(response, 0, responseSize);
    if (n) std::memcpy(command + 38, dataPhase, n);
    benchmark::DoNotOptimize(device.Call(command, 38 + n, response, responseSize));
    benchmark::ClobberMemory();
  }

  InstantDevice device;
  CamSession s = {};

 private:
  std::vector<uint8_t> shortCommand_, shortResponse_, longCommand_, longResponse_;
};

// The exported function `symbol` of library `library`, loaded once.
template <class Function>
Function Load(const char* library, const char* symbol) {
  static std::vector<std::unique_ptr<camsdk_host::HostLibrary>> loaded;
  loaded.emplace_back(new camsdk_host::HostLibrary(library));
  Function f = loaded.back()->Find<Function>(symbol);
  if (!f) throw std::runtime_error(std::string("cannot load ") + library + ": " + loaded.back()->error());
  return f;
}

// Registers `<operation>/<case>/baseline` and then `<operation>/<case>`; the reporter
// puts the ratio of the second to the first beside it.
using Body = std::function<void(benchmark::State&)>;
void RegisterCase(const std::string& operation, const std::string& name, Body baseline, Body call);

// Each file of benchmarks registers its cases.
void RegisterCommandBenchmarks();
void RegisterDataGroupBenchmarks();
void RegisterTagListBenchmarks();
void RegisterFileInfoBenchmarks();
void RegisterPtpIpBenchmarks();  // the PTP/IP transport on loopback

}  // namespace camsdk_bench
