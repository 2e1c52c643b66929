// Runs every case beside its baseline and reports each case's ratio to it.
//   camsdk_bench [--table] [benchmark flags]
// With repetitions, a case's time is its fastest repetition; with random
// interleaving (--benchmark_enable_random_interleaving=true) the repetitions of all cases
// are run in shuffled order, so that the machine's drift falls on case and baseline alike.
// The runs are reported once all have ended, each case right after its baseline.
// --table prints, after the run, one row per case: operation, case, ns per call,
// baseline ns, ratio. The exit status is 1 when a case or a baseline could not run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"

namespace camsdk_bench {
namespace {

// The cases in the order they were registered.
std::vector<std::string>& CaseIds() {
  static std::vector<std::string> ids;
  return ids;
}

std::string BaselineOf(const std::string& id) { return id + "/baseline"; }

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

}  // namespace

void RegisterCase(const std::string& operation, const std::string& name, Body baseline, Body call) {
  const std::string id = operation + "/" + name;
  for (auto* registered : {benchmark::RegisterBenchmark(BaselineOf(id).c_str(), baseline),
                           benchmark::RegisterBenchmark(id.c_str(), call)})
    registered->ComputeStatistics("fastest", Fastest);
  CaseIds().push_back(id);
}

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// Nanoseconds per call of a benchmark's runs: the fastest repetition when there are
// repetitions (the rest of the machine only ever adds time), else the one run's; 0 when
// it failed.
double NsPerCall(const std::vector<Run>& runs) {
  const Run* chosen = nullptr;  // none when the benchmark was filtered out
  for (const Run& run : runs) {
    if (run.error_occurred || run.iterations == 0) return 0;
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "fastest") chosen = &run;
    if (run.run_type == Run::RT_Iteration && chosen == nullptr) chosen = &run;
  }
  if (chosen == nullptr) return 0;
  return chosen->real_accumulated_time * 1e9 / static_cast<double>(chosen->iterations);
}

// Holds every benchmark's runs until the end, then hands them to the reporter that
// prints them: each case after its baseline, with a `ratio` counter (its time over the
// baseline's; 1 on the baseline itself).
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  explicit RatioReporter(benchmark::BenchmarkReporter& inner) : inner_(inner) {}

  bool ReportContext(const Context& context) override { return inner_.ReportContext(context); }

  // True when a case or a baseline could not run (SkipWithError), e.g. because the SDK
  // no longer answered as the case expects.
  bool failed() const { return failed_; }

  void ReportRuns(const std::vector<Run>& runs) override {
    if (runs.empty()) return;
    for (const Run& run : runs) failed_ = failed_ || run.error_occurred;
    std::vector<Run>& kept = runs_[runs.front().run_name.str()];
    kept.insert(kept.end(), runs.begin(), runs.end());
  }

  void Finalize() override {
    // A filter may have left out either side; a ratio needs both.
    for (const std::string& id : CaseIds()) {
      const std::vector<Run>& baseline = runs_[BaselineOf(id)];
      const std::vector<Run>& call = runs_[id];
      const double floor = NsPerCall(baseline), ns = NsPerCall(call);
      const double ratio = floor > 0 && ns > 0 ? ns / floor : 0.0;
      if (ratio > 0) rows_.push_back({id, ns, floor});
      Forward(baseline, 1.0);
      Forward(call, ratio);
    }
    inner_.Finalize();
  }

  void PrintTable() const {
    std::printf("\n| operation | case | ns per call | baseline ns | ratio |\n"
                "|---|---|---:|---:|---:|\n");
    for (const Row& r : rows_) {
      const size_t slash = r.name.find('/');
      std::printf("| %s | %s | %.1f | %.1f | %.2f |\n", r.name.substr(0, slash).c_str(),
                  r.name.substr(slash + 1).c_str(), r.ns, r.baseline, r.ns / r.baseline);
    }
  }

 private:
  // Every row shown carries the ratio, so the console prints one header. The spread
  // statistics (stddev, cv) are not shown: a ratio means nothing there.
  void Forward(const std::vector<Run>& runs, double ratio) {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.aggregate_name == "stddev" || run.aggregate_name == "cv") continue;
      shown.push_back(run);
      shown.back().counters["ratio"] = benchmark::Counter(ratio);
    }
    if (!shown.empty()) inner_.ReportRuns(shown);
  }

  struct Row {
    std::string name;
    double ns, baseline;
  };
  benchmark::BenchmarkReporter& inner_;
  std::map<std::string, std::vector<Run>> runs_;
  std::vector<Row> rows_;
  bool failed_ = false;
};

}  // namespace
}  // namespace camsdk_bench

int main(int argc, char** argv) {
  bool table = false;
  bool color = isatty(STDOUT_FILENO) != 0;  // as the library's own console reporter does
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--benchmark_color=false") == 0) color = false;
    if (std::strcmp(argv[i], "--table") == 0) table = true;
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

  camsdk_bench::RegisterCommandBenchmarks();
  camsdk_bench::RegisterDataGroupBenchmarks();
  camsdk_bench::RegisterTagListBenchmarks();
  camsdk_bench::RegisterFileInfoBenchmarks();
  camsdk_bench::RegisterPtpIpBenchmarks();

  benchmark::ConsoleReporter console(color ? benchmark::ConsoleReporter::OO_Defaults
                                           : benchmark::ConsoleReporter::OO_Tabular);
  camsdk_bench::RatioReporter reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (table) reporter.PrintTable();
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}
