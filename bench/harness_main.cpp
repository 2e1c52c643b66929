// The same cases timed without a benchmark framework, for the Windows build run under
// Wine (Debian's Google Benchmark is built for Linux only).
//   camsdk_bench_harness [--smoke] [--repetitions=N] [--save=FILE] [--filter=TEXT]
// Each side first finds a batch of calls that takes at least 2 ms; then every side's
// repetitions run interleaved in one shuffled order, and a side's times are its fastest,
// median and slowest batch. --smoke makes one short batch per side, only to show that every side runs and
// leaves the bytes it must. The exit status is 1 when one does not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "results.h"

namespace camsdk_bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsOf(Runner& runner, uint64_t calls) {
  const auto start = Clock::now();
  runner.Run(calls);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timed {
  std::string id;
  Side side;
  std::unique_ptr<Runner> runner;
  uint64_t batch = 1;
  std::vector<double> ns;  // per call, one a repetition
};

}  // namespace
}  // namespace camsdk_bench

int main(int argc, char** argv) {
  using namespace camsdk_bench;
  bool smoke = false;
  int repetitions = 5;
  std::string save, filter;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke") smoke = true;
    else if (arg.rfind("--repetitions=", 0) == 0) repetitions = std::stoi(arg.substr(14));
    else if (arg.rfind("--save=", 0) == 0) save = arg.substr(7);
    else if (arg.rfind("--filter=", 0) == 0) filter = arg.substr(9);
    else {
      std::fprintf(stderr, "camsdk_bench_harness: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  AddAllCases();

  bool failed = false;
  std::vector<Timed> sides;
  std::vector<std::string> ids;
  for (const Case& c : Cases()) {
    if (c.id.find(filter) == std::string::npos) continue;
    ids.push_back(c.id);
    for (Side side : kSides) {
      std::string error;
      Timed t{c.id, side, c.make(side, &error), 1, {}};
      if (!t.runner) {
        std::fprintf(stderr, "%s\n", error.c_str());
        failed = true;
        continue;
      }
      if (!smoke)
        while (SecondsOf(*t.runner, t.batch) < 2e-3) t.batch *= 2;
      sides.push_back(std::move(t));
    }
  }

  std::vector<size_t> order;
  for (size_t i = 0; i < sides.size(); ++i)
    for (int r = 0; r < (smoke ? 1 : repetitions); ++r) order.push_back(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(20240501));
  for (size_t i : order) {
    Timed& t = sides[i];
    t.ns.push_back(SecondsOf(*t.runner, t.batch) * 1e9 / static_cast<double>(t.batch));
  }

  Measures ns;
  for (const Timed& t : sides) At(ns, t.id, t.side) = SpreadOf(t.ns);
  PrintTable(ids, ns, {}, {});
  if (!save.empty() && !SaveMeasures(ns, save)) failed = true;
  return failed ? 1 : 0;
}
