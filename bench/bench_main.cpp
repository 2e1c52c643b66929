// Runs every case, its SDK call beside its two floors, and reports the SDK's ratio to
// each.
//   camsdk_bench [--table] [--save=FILE] [--instructions-from=FILE] [--windows-from=FILE]
//                [benchmark flags]
//   camsdk_bench --instructions=CALLGRIND_OUT_FILE [--save=FILE] [--filter=TEXT]
//                (under callgrind; only the cases whose id holds TEXT)
// With repetitions, a side's time is its fastest repetition; with random interleaving
// (--benchmark_enable_random_interleaving=true) the repetitions of every side of every
// case run in shuffled order, so that the machine's drift falls on all alike.
// --table prints, after the run, one row per case (results.h); --save writes the times
// (or the instruction counts) for a later table; --instructions-from and --windows-from
// add the columns of such files. The exit status is 1 when a side could not run or did
// not leave the bytes it must.
//
// --instructions makes each side's calls under callgrind (valgrind --tool=callgrind
// --callgrind-out-file=CALLGRIND_OUT_FILE): a few calls to warm up, then the counters
// zeroed, kInstructionCalls calls, and a dump named after the side; once every side is
// done, the dumps are read back and each one's instruction total over its calls is the
// side's instructions per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CAMSDK_BENCH_CALLGRIND 1
#endif

#include "bench_support.h"
#include "results.h"

namespace camsdk_bench {
namespace {

constexpr uint64_t kBatch = 8;             // calls per timing loop pass
constexpr uint64_t kInstructionCalls = 16;  // calls counted per side under callgrind

std::string IdOf(const Case& c, Side side) { return c.id + "/" + NameOf(side); }

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}
double Slowest(const std::vector<double>& times) {
  return *std::max_element(times.begin(), times.end());
}

void RegisterAll() {
  for (const Case& c : Cases())
    for (Side side : kSides) {
      auto* registered = benchmark::RegisterBenchmark(
          IdOf(c, side).c_str(), [&c, side](benchmark::State& state) {
            std::string error;
            const std::unique_ptr<Runner> runner = c.make(side, &error);
            if (!runner) {
              state.SkipWithError(error.c_str());
              return;
            }
            while (state.KeepRunningBatch(kBatch)) runner->Run(kBatch);
          });
      registered->ComputeStatistics("fastest", Fastest)->ComputeStatistics("slowest", Slowest);
    }
}

using Run = benchmark::BenchmarkReporter::Run;

double NsOf(const Run& run) {
  return run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
}

// Nanoseconds per call of a benchmark's runs: the fastest, median and slowest repetition
// when there are repetitions, else the one run's; none when it failed or did not run.
Spread NsPerCall(const std::vector<Run>& runs) {
  Spread aggregates;
  std::vector<double> each;
  for (const Run& run : runs) {
    if (run.error_occurred || run.iterations == 0) return {};
    if (run.run_type == Run::RT_Iteration) each.push_back(NsOf(run));
    if (run.run_type != Run::RT_Aggregate) continue;
    if (run.aggregate_name == "fastest") aggregates.min = NsOf(run);
    if (run.aggregate_name == "median") aggregates.median = NsOf(run);
    if (run.aggregate_name == "slowest") aggregates.max = NsOf(run);
  }
  return aggregates.has() ? aggregates : SpreadOf(each);
}

// Holds every benchmark's runs until the end, then hands them to the console, each case's
// floors first and the SDK's call with its ratios (x_naive, x_physical) after them.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  explicit RatioReporter(benchmark::BenchmarkReporter& inner) : inner_(inner) {}

  bool ReportContext(const Context& context) override { return inner_.ReportContext(context); }

  bool failed() const { return failed_; }
  const Measures& ns() const { return ns_; }

  void ReportRuns(const std::vector<Run>& runs) override {
    if (runs.empty()) return;
    for (const Run& run : runs) failed_ = failed_ || run.error_occurred;
    std::vector<Run>& kept = runs_[runs.front().run_name.str()];
    kept.insert(kept.end(), runs.begin(), runs.end());
  }

  void Finalize() override {
    for (const Case& c : Cases()) {
      for (Side side : kSides)
        if (const Spread ns = NsPerCall(runs_[IdOf(c, side)]); ns.has()) At(ns_, c.id, side) = ns;
      for (Side side : kSides) {
        std::vector<Run> shown;
        for (const Run& run : runs_[IdOf(c, side)])
          if (run.aggregate_name != "stddev" && run.aggregate_name != "cv") shown.push_back(run);
        if (!shown.empty()) inner_.ReportRuns(shown);
      }
    }
    inner_.Finalize();
  }

 private:
  benchmark::BenchmarkReporter& inner_;
  std::map<std::string, std::vector<Run>> runs_;
  Measures ns_;
  bool failed_ = false;
};

// One callgrind dump: the instructions of the part, and of them those spent in zero-fill
// (every function named *memset*, its own instructions: callgrind counts `rep stosb`,
// with which glibc fills large blocks, once per byte, so a fill's count is its bytes).
struct Dump {
  double total = -1, zeroFill = 0;
};

// A function's own instructions in a dump: its cost lines ("<line> <instructions>"),
// without the cost line after each "calls=" line, which is the callee's inclusive cost.
// Names are compressed: "fn=(id) name" the first time, "fn=(id)" after.
Dump ReadDump(std::istream& in) {
  Dump dump;
  std::map<std::string, std::string> names;
  std::string line;
  bool zeroFill = false, callCost = false;
  const auto nameOf = [&names](const std::string& field) {
    const size_t close = field.find(')');
    if (field.empty() || field[0] != '(' || close == std::string::npos) return field;
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
  };
  while (std::getline(in, line)) {
    if (line.rfind("fn=", 0) == 0) {
      zeroFill = nameOf(line.substr(3)).find("memset") != std::string::npos;
    } else if (line.rfind("cfn=", 0) == 0) {
      nameOf(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      callCost = true;
    } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) ||
                                 line[0] == '+' || line[0] == '-' || line[0] == '*')) {
      if (!callCost && zeroFill) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) dump.zeroFill += std::stod(line.substr(space + 1));
      }
      callCost = false;
    } else if (line.rfind("summary: ", 0) == 0) {
      // The events of the part: "totals" would add the calls' inclusive costs again.
      dump.total = std::stod(line.substr(9));
    }
  }
  return dump;
}

// Each callgrind dump next to `outFile`, by the dump's name.
std::map<std::string, Dump> ReadDumps(const std::string& outFile) {
  namespace fs = std::filesystem;
  std::map<std::string, Dump> dumps;
  const fs::path path(outFile);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (const auto& file : fs::directory_iterator(dir)) {
    if (file.path().filename().string().rfind(path.filename().string(), 0) != 0) continue;
    std::ifstream in(file.path());
    std::string line, name;
    const std::string trigger = "desc: Trigger: Client Request: ";
    while (name.empty() && std::getline(in, line))
      if (line.rfind(trigger, 0) == 0) name = line.substr(trigger.size());
    const Dump dump = ReadDump(in);
    if (!name.empty() && dump.total >= 0) dumps[name] = dump;
  }
  return dumps;
}

int CountInstructions(const std::string& outFile, const std::string& save,
                      const std::string& filter) {
#if defined(CAMSDK_BENCH_CALLGRIND)
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "--instructions: run this under valgrind --tool=callgrind\n");
    return 1;
  }
  bool failed = false;
  for (const Case& c : Cases())
    for (Side side : kSides) {
      if (c.id.find(filter) == std::string::npos) continue;
      std::string error;
      const std::unique_ptr<Runner> runner = c.make(side, &error);
      if (!runner) {
        std::fprintf(stderr, "%s\n", error.c_str());
        failed = true;
        continue;
      }
      // Made before the counters are zeroed, so that only the calls are counted; the
      // request reads it after its own statement.
      const std::string name = IdOf(c, side);
      runner->Run(4);
      CALLGRIND_ZERO_STATS;
      runner->Run(kInstructionCalls);
      CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
  const std::map<std::string, Dump> dumps = ReadDumps(outFile);
  Measures instructions;
  std::vector<std::string> ids;
  for (const Case& c : Cases()) {
    if (c.id.find(filter) == std::string::npos) continue;
    ids.push_back(c.id);
    for (Side side : kSides) {
      const auto it = dumps.find(IdOf(c, side));
      if (it == dumps.end()) continue;
      // Zero-fill is counted as the bytes it fills (the table's own column), not here.
      const double n = (it->second.total - it->second.zeroFill) / kInstructionCalls;
      At(instructions, c.id, side) = {n, n, n};
    }
  }
  PrintTable(ids, {}, instructions, {});
  if (!save.empty() && !SaveMeasures(instructions, save)) failed = true;
  return failed ? 1 : 0;
#else
  (void)outFile;
  (void)save;
  (void)filter;
  std::fprintf(stderr, "--instructions: built without <valgrind/callgrind.h>\n");
  return 1;
#endif
}

// The value of `--name=value` in argv[i], or null.
const char* Option(const char* arg, const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

}  // namespace
}  // namespace camsdk_bench

int main(int argc, char** argv) {
  using namespace camsdk_bench;
  bool table = false;
  bool color = isatty(STDOUT_FILENO) != 0;  // as the library's own console reporter does
  std::string save, instructionsFrom, windowsFrom, countInto, filter;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--benchmark_color=false") == 0) color = false;
    const std::pair<const char*, std::string*> options[] = {
        {"--save", &save}, {"--instructions-from", &instructionsFrom},
        {"--windows-from", &windowsFrom}, {"--instructions", &countInto},
        {"--filter", &filter}};
    bool ours = std::strcmp(arg, "--table") == 0;
    table = table || ours;
    for (const auto& [name, value] : options)
      if (const char* given = Option(arg, name)) {
        *value = given;
        ours = true;
      }
    if (!ours) args.push_back(argv[i]);
  }
  AddAllCases();
  if (!countInto.empty()) return CountInstructions(countInto, save, filter);

  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  RegisterAll();

  benchmark::ConsoleReporter console(color ? benchmark::ConsoleReporter::OO_Defaults
                                           : benchmark::ConsoleReporter::OO_Tabular);
  RatioReporter reporter(console);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  bool failed = reporter.failed();
  if (!save.empty() && !SaveMeasures(reporter.ns(), save)) failed = true;
  if (table) {
    std::vector<std::string> ids;
    for (const Case& c : Cases())
      if (reporter.ns().count(c.id)) ids.push_back(c.id);
    PrintTable(ids, reporter.ns(), LoadMeasures(instructionsFrom), LoadMeasures(windowsFrom));
  }
  return failed ? 1 : 0;
}
