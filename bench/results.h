// What a run measured, per case and side, saved between runs (the instruction counts come
// from a run under callgrind, the Windows times from the harness under Wine) and put
// together into one table.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace camsdk_bench {

// A side's runs: the fastest, the median and the slowest (one value thrice for a count).
struct Spread {
  double min = 0, median = 0, max = 0;
  bool has() const { return median > 0; }
};
Spread SpreadOf(std::vector<double> runs);  // none when `runs` is empty

// Case id -> a spread per side, in the order of kSides; none where there is none.
using Measures = std::map<std::string, std::array<Spread, kSideCount>>;

inline Spread& At(Measures& m, const std::string& id, Side side) {
  return m[id][static_cast<size_t>(side)];
}

// Lines of "<case id> TAB <side> TAB <min> TAB <median> TAB <max>".
bool SaveMeasures(const Measures& measures, const std::string& path);
Measures LoadMeasures(const std::string& path);  // empty when it cannot be read

// One row per case in `ids` order: operation, case, the bytes each call zero-fills, then
// (when given) each side's instructions per call, the SDK's ratios to the floors, the
// case's goal and whether the instructions meet it; each side's ns per call as its median
// (fastest to slowest), the device double's median taken off, and the ratios of the
// medians; and the same ratios of the Windows run.
void PrintTable(const std::vector<std::string>& ids, const Measures& ns,
                const Measures& instructions, const Measures& windowsNs);

}  // namespace camsdk_bench
