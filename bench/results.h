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

// Case id -> a value per side, in the order of kSides; 0 where there is none.
using Measures = std::map<std::string, std::array<double, 3>>;

inline double& At(Measures& m, const std::string& id, Side side) {
  return m[id][static_cast<size_t>(side)];
}

// Lines of "<case id> TAB <side> TAB <value>".
bool SaveMeasures(const Measures& measures, const std::string& path);
Measures LoadMeasures(const std::string& path);  // empty when it cannot be read

// One row per case in `ids` order: operation, case, the SDK's and both floors' ns per
// call and the SDK's ratios to them; then, when given, the same for instructions per call
// and the ratios of the Windows run.
void PrintTable(const std::vector<std::string>& ids, const Measures& ns,
                const Measures& instructions, const Measures& windowsNs);

}  // namespace camsdk_bench
