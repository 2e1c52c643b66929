/*
 * Keeps benchmark measures in a tab-separated text file and prints them as a Markdown table. Each
 * id maps to three numbers, one per side, and a number that is zero or less counts as not
 * measured: saving leaves it out and the table shows an empty cell. The table takes its row order
 * from the caller's id list, so measures under other ids are not printed.
 */
#include "results.h"

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace camsdk_bench {

bool SaveMeasures(const Measures& measures, const std::string& path) {
  std::ofstream out(path);
  out << std::fixed << std::setprecision(1);  // instruction counts to the last one
  for (const auto& [id, values] : measures)
    for (Side side : kSides)
      if (values[static_cast<size_t>(side)] > 0)
        out << id << '\t' << NameOf(side) << '\t' << values[static_cast<size_t>(side)] << '\n';
  return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty result, which PrintTable takes as a reason to drop
// that group of columns.
Measures LoadMeasures(const std::string& path) {
  Measures measures;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, side, value;
    // A line with fewer than three fields is skipped.
    if (!std::getline(fields, id, '\t') || !std::getline(fields, side, '\t') ||
        !std::getline(fields, value))
      continue;
    // An unknown side is ignored before its value is parsed; for a known side, std::stod throws if
    // the text is not a number.
    for (Side s : kSides)
      if (side == NameOf(s)) At(measures, id, s) = std::stod(value);
  }
  return measures;
}

namespace {

// Looks up without inserting; the pointer refers into the map.
const std::array<double, 3>* Find(const Measures& m, const std::string& id) {
  const auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

double Of(const std::array<double, 3>& v, Side side) { return v[static_cast<size_t>(side)]; }

// SDK over floor, so 150 against 100 gives "1.50" and above 1 the SDK costs more.
std::string Ratio(const std::array<double, 3>* v, Side floor) {
  if (!v || Of(*v, floor) <= 0 || Of(*v, Side::kSdk) <= 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", Of(*v, Side::kSdk) / Of(*v, floor));
  return text;
}

std::string Value(const std::array<double, 3>* v, Side side) {
  if (!v || Of(*v, side) <= 0) return "";
  char text[32];
  // Small values keep one decimal: 42.3 stays "42.3", while 250.4 prints as "250".
  std::snprintf(text, sizeof text, Of(*v, side) < 100 ? "%.1f" : "%.0f", Of(*v, side));
  return text;
}

}  // namespace

void PrintTable(const std::vector<std::string>& ids, const Measures& ns,
                const Measures& instructions, const Measures& windowsNs) {
  const bool withTimes = !ns.empty(), withInstructions = !instructions.empty(),
             withWindows = !windowsNs.empty();
  std::printf("\n| operation | case |");
  if (withTimes) std::printf(" ns | naive ns | physical ns | x naive | x physical |");
  if (withInstructions)
    std::printf(" instructions | naive | physical | x naive | x physical |");
  if (withWindows) std::printf(" Wine x naive | Wine x physical |");
  std::printf("\n|---|---|");
  if (withTimes) std::printf("---:|---:|---:|---:|---:|");
  if (withInstructions) std::printf("---:|---:|---:|---:|---:|");
  if (withWindows) std::printf("---:|---:|");
  std::printf("\n");
  for (const std::string& id : ids) {
    // Only the first slash splits; without one, npos + 1 wraps to 0 and both columns show the
    // whole id.
    const size_t slash = id.find('/');
    std::printf("| %s | %s |", id.substr(0, slash).c_str(), id.substr(slash + 1).c_str());
    if (withTimes) {
      const auto* t = Find(ns, id);
      std::printf(" %s | %s | %s | %s | %s |", Value(t, Side::kSdk).c_str(),
                  Value(t, Side::kNaive).c_str(), Value(t, Side::kPhysical).c_str(),
                  Ratio(t, Side::kNaive).c_str(), Ratio(t, Side::kPhysical).c_str());
    }
    if (withInstructions) {
      const auto* i = Find(instructions, id);
      std::printf(" %s | %s | %s | %s | %s |", Value(i, Side::kSdk).c_str(),
                  Value(i, Side::kNaive).c_str(), Value(i, Side::kPhysical).c_str(),
                  Ratio(i, Side::kNaive).c_str(), Ratio(i, Side::kPhysical).c_str());
    }
    if (withWindows) {
      const auto* w = Find(windowsNs, id);
      std::printf(" %s | %s |", Ratio(w, Side::kNaive).c_str(), Ratio(w, Side::kPhysical).c_str());
    }
    std::printf("\n");
  }
}

}  // namespace camsdk_bench
