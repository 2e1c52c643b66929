// A write case: the SDK's function and both floors take the caller's record as it is;
// each must leave the session (its buffers, the data phase among them, and its
// bookkeeping) as the SDK's call does.
#pragma once

#include "bench_support.h"

namespace camsdk_bench {

template <class Arg>
struct WriteFixture {
  explicit WriteFixture(const Arg& a) : arg(a) {}
  BenchSession b;
  Arg arg;
};

// The SDK's function `nxl_<operation>` of NEXAL_<operation> beside both floors of the
// same type; `keep` holds what `arg` points into.
template <class Arg>
void AddWriteCase(const std::string& operation, const std::string& name, Goal goal, Arg arg,
                  std::shared_ptr<const void> keep = nullptr) {
  using Function = HRESULT (*)(CamSession*, const Arg*);
  const auto sdk = Load<Function>(("NEXAL_" + operation).c_str(), ("nxl_" + operation).c_str());
  const auto naive = LoadFloor<Function>(("floor_naive_" + operation).c_str());
  const auto physical = LoadFloor<Function>(("floor_physical_" + operation).c_str());
  using Fixture = WriteFixture<Arg>;
  const auto call = [keep](Function f) {
    return [f, keep](Fixture& x) { return f(&x.b.s, &x.arg); };
  };
  AddCase(
      operation + "/" + name, goal, [arg] { return std::make_unique<Fixture>(arg); }, call(sdk),
      call(naive), call(physical), [](Fixture&) {}, [](Fixture& f) { return f.b.Bytes(); },
      [](Fixture& f) { return f.b.Bytes(); });
}

}  // namespace camsdk_bench
