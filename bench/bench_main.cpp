// Runs every case beside its baseline and reports each case's ratio to it.
//   camsdk_bench [--table] [benchmark flags]
// --table prints, after the run, one row per case: operation, case, ns per call,
// baseline ns, ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace camsdk_bench {

void RegisterCase(const std::string& operation, const std::string& name, Body baseline, Body call) {
  const std::string id = operation + "/" + name;
  benchmark::RegisterBenchmark((id + "/baseline").c_str(), baseline);
  benchmark::RegisterBenchmark(id.c_str(), call);
}

namespace {

constexpr char kBaselineSuffix[] = "/baseline";

bool IsBaseline(const std::string& name) {
  const size_t n = sizeof kBaselineSuffix - 1;
  return name.size() > n && name.compare(name.size() - n, n, kBaselineSuffix) == 0;
}

// Adds a `ratio` counter (time per call over its baseline's) to each case, then hands
// the runs to the reporter that prints them.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  explicit RatioReporter(benchmark::BenchmarkReporter& inner) : inner_(inner) {}

  bool ReportContext(const Context& context) override { return inner_.ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> out = runs;
    for (Run& run : out) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string name = run.run_name.str();
      const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      if (IsBaseline(name)) {
        baselines_[name.substr(0, name.size() - (sizeof kBaselineSuffix - 1))] = ns;
        continue;
      }
      auto baseline = baselines_.find(name);
      if (baseline == baselines_.end()) continue;
      run.counters["ratio"] = benchmark::Counter(ns / baseline->second);
      rows_.push_back({name, ns, baseline->second});
    }
    inner_.ReportRuns(out);
  }

  void Finalize() override { inner_.Finalize(); }

  void PrintTable() const {
    std::printf("\n| operation | case | ns per call | baseline ns | ratio |\n|---|---|---:|---:|---:|\n");
    for (const Row& r : rows_) {
      const size_t slash = r.name.find('/');
      std::printf("| %s | %s | %.1f | %.1f | %.2f |\n", r.name.substr(0, slash).c_str(),
                  r.name.substr(slash + 1).c_str(), r.ns, r.baseline, r.ns / r.baseline);
    }
  }

 private:
  struct Row {
    std::string name;
    double ns, baseline;
  };
  benchmark::BenchmarkReporter& inner_;
  std::map<std::string, double> baselines_;
  std::vector<Row> rows_;
};

}  // namespace
}  // namespace camsdk_bench

int main(int argc, char** argv) {
  bool table = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0) table = true;
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

  camsdk_bench::RegisterCommandBenchmarks();

  benchmark::ConsoleReporter console;
  camsdk_bench::RatioReporter reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (table) reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
