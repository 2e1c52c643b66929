// For the programs timed on loopback (camsdk_bench_ptpip, camsdk_bench_ptp): each
// benchmark's repetitions kept as their spread (the fastest, median and slowest
// wall-clock and CPU time per iteration) beside what the console shows.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace camsdk_bench {

struct TimeSpread {
  double min = 0, median = 0, max = 0;  // ns per iteration
  bool has() const { return median > 0; }
  // "median (min–max)", in the unit `scale` makes of ns (1: ns).
  std::string Text(double scale = 1) const {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f (%.0f–%.0f)", median * scale, min * scale, max * scale);
    return text;
  }
};

// Registers a benchmark timed in wall-clock time with its fastest and slowest repetition
// computed beside Google Benchmark's own median.
inline benchmark::internal::Benchmark* WithSpread(benchmark::internal::Benchmark* b) {
  return b->UseRealTime()
      ->ComputeStatistics("fastest",
                          [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("slowest",
                          [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// "--counted=A,B" taken out of argv: the instructions per call callgrind counted for a
// program's two sides (scripts/bench.sh counts them first); the rest is Google
// Benchmark's.
struct Counted {
  Counted(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
      if (std::strncmp(argv[i], "--counted=", 10) == 0)
        std::sscanf(argv[i] + 10, "%lf,%lf", &first, &second);
      else
        args.push_back(argv[i]);
  }
  bool has() const { return first > 0 && second > 0; }
  double first = 0, second = 0;
  std::vector<char*> args;
};

class SpreadReporter : public benchmark::ConsoleReporter {
 public:
  using benchmark::ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      failed = failed || run.error_occurred;
      if (run.error_occurred || run.iterations == 0) continue;
      const std::string name = run.run_name.function_name;  // as registered
      const double n = static_cast<double>(run.iterations);
      const double ns = run.real_accumulated_time * 1e9 / n, cpuNs = run.cpu_accumulated_time * 1e9 / n;
      if (run.run_type == Run::RT_Iteration) {  // a single run: its one value thrice
        if (!wall[name].has()) wall[name] = {ns, ns, ns}, cpu[name] = {cpuNs, cpuNs, cpuNs};
        continue;
      }
      for (auto [stat, field] : {std::pair{"fastest", &TimeSpread::min},
                                 std::pair{"median", &TimeSpread::median},
                                 std::pair{"slowest", &TimeSpread::max}})
        if (run.aggregate_name == stat) wall[name].*field = ns, cpu[name].*field = cpuNs;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, TimeSpread> wall, cpu;
  bool failed = false;
};

}  // namespace camsdk_bench
