/*
 * Turns raw benchmark runs into spreads, keeps them in tab-separated text between runs, and prints
 * a Markdown table from up to three sets of measures. A median of zero or less means "not
 * measured" throughout: saving skips such a side and the table leaves its cell blank. Times and
 * their ratios pass through Net, which takes off the device side's median first, while instruction
 * counts are used as they are.
 */
#include "results.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace camsdk_bench {

// Sorts its own copy, so the caller's order is kept. An even count averages the two middle runs:
// 1, 2, 4, 9 gives a median of 3.
Spread SpreadOf(std::vector<double> runs) {
  if (runs.empty()) return {};
  std::sort(runs.begin(), runs.end());
  const size_t n = runs.size();
  const double median = n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
  return {runs.front(), median, runs.back()};
}

bool SaveMeasures(const Measures& measures, const std::string& path) {
  std::ofstream out(path);
  out << std::fixed << std::setprecision(1);  // instruction counts to the last one
  for (const auto& [id, values] : measures)
    for (Side side : kSides)
      if (const Spread& v = values[static_cast<size_t>(side)]; v.has())
        out << id << '\t' << NameOf(side) << '\t' << v.min << '\t' << v.median << '\t' << v.max
            << '\n';
  return static_cast<bool>(out);
}

Measures LoadMeasures(const std::string& path) {
  Measures measures;
  std::ifstream in(path);
  std::string line;
  // A file that did not open fails the first getline, so the result is empty.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, side;
    Spread v;
    // A line with a missing or non-numeric field is skipped and the rest still load.
    if (!std::getline(fields, id, '\t') || !std::getline(fields, side, '\t') ||
        !(fields >> v.min >> v.median >> v.max))
      continue;
    // An unknown side name matches nothing and adds no entry; a repeated case and side keeps the
    // later line.
    for (Side s : kSides)
      if (side == NameOf(s)) At(measures, id, s) = v;
  }
  return measures;
}

namespace {

using Sides = std::array<Spread, kSideCount>;

// Looks up without inserting; the pointer aims into the map, which must outlive it.
const Sides* Find(const Measures& m, const std::string& id) {
  const auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

Spread Of(const Sides& v, Side side) { return v[static_cast<size_t>(side)]; }

// A side's times without the device double's: its median taken off each.
Spread Net(const Sides& v, Side side) {
  const Spread s = Of(v, side);
  const double device = Of(v, Side::kDevice).median;
  // One median comes off all three values: 90/100/120 with a device median of 30 gives 60/70/90.
  // An unmeasured device takes off 0, and a noisy one can push results below zero.
  return {s.min - device, s.median - device, s.max - device};
}

std::string Format(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value < 100 ? "%.1f" : "%.0f", value);
  return text;
}

std::string RatioOf(double sdk, double floor) {
  // Besides division by zero, this blanks ratios whose net time fell to zero or below.
  if (sdk <= 0 || floor <= 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", sdk / floor);
  return text;
}

std::string Count(const Sides* v, Side side) {
  return v && Of(*v, side).has() ? Format(Of(*v, side).median) : "";
}

std::string Time(const Sides* v, Side side) {
  if (!v || !Of(*v, side).has()) return "";
  const Spread s = Net(*v, side);
  return Format(s.median) + " (" + Format(s.min) + "–" + Format(s.max) + ")";
}

std::string TimeRatio(const Sides* v, Side floor) {
  // Presence is tested on the raw spreads, since a net median may be negative for a side that was
  // measured.
  if (!v || !Of(*v, floor).has() || !Of(*v, Side::kSdk).has()) return "";
  return RatioOf(Net(*v, Side::kSdk).median, Net(*v, floor).median);
}

const Case* CaseOf(const std::string& id) {
  for (const Case& c : Cases())
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

void PrintTable(const std::vector<std::string>& ids, const Measures& ns,
                const Measures& instructions, const Measures& windowsNs) {
  // Header, separator and rows must test these flags in the same order, or the columns stop lining
  // up.
  const bool withTimes = !ns.empty(), withInstructions = !instructions.empty(),
             withWindows = !windowsNs.empty();
  std::printf("\n| operation | case | zero-fill bytes |");
  if (withInstructions)
    std::printf(" instructions | naive | physical | x naive | x physical | goal | met |");
  if (withTimes) std::printf(" ns | naive ns | physical ns | x naive | x physical |");
  if (withWindows) std::printf(" Wine x naive | Wine x physical |");
  std::printf("\n|---|---|---:|");
  if (withInstructions) std::printf("---:|---:|---:|---:|---:|---:|---|");
  if (withTimes) std::printf("---:|---:|---:|---:|---:|");
  if (withWindows) std::printf("---:|---:|");
  std::printf("\n");
  for (const std::string& id : ids) {
    // Without a slash, npos + 1 wraps to 0 and the whole id fills both columns.
    const size_t slash = id.find('/');
    const Case* c = CaseOf(id);
    std::printf("| %s | %s | %s |", id.substr(0, slash).c_str(), id.substr(slash + 1).c_str(),
                c && *c->zeroed ? std::to_string(*c->zeroed).c_str() : "");
    if (withInstructions) {
      const Sides* i = Find(instructions, id);
      const auto x = [i](Side floor) {
        return i ? RatioOf(Of(*i, Side::kSdk).median, Of(*i, floor).median) : std::string();
      };
      std::string goal, met;
      // A goal of 0 counts as none, leaving both cells blank. The test uses unrounded medians:
      // with goal 1.5 and physical 1000, an SDK count of 1501 is "not met" though its ratio prints
      // as 1.50.
      if (c && c->goal.xPhysical > 0) {
        goal = "≤ " + RatioOf(c->goal.xPhysical, 1);
        if (i && Of(*i, Side::kSdk).has() && Of(*i, Side::kPhysical).has())
          met = Of(*i, Side::kSdk).median <= c->goal.xPhysical * Of(*i, Side::kPhysical).median
                    ? "met"
                    : "not met";
      }
      std::printf(" %s | %s | %s | %s | %s | %s | %s |", Count(i, Side::kSdk).c_str(),
                  Count(i, Side::kNaive).c_str(), Count(i, Side::kPhysical).c_str(),
                  x(Side::kNaive).c_str(), x(Side::kPhysical).c_str(), goal.c_str(), met.c_str());
    }
    if (withTimes) {
      const Sides* t = Find(ns, id);
      std::printf(" %s | %s | %s | %s | %s |", Time(t, Side::kSdk).c_str(),
                  Time(t, Side::kNaive).c_str(), Time(t, Side::kPhysical).c_str(),
                  TimeRatio(t, Side::kNaive).c_str(), TimeRatio(t, Side::kPhysical).c_str());
    }
    if (withWindows) {
      const Sides* w = Find(windowsNs, id);
      std::printf(" %s | %s |", TimeRatio(w, Side::kNaive).c_str(),
                  TimeRatio(w, Side::kPhysical).c_str());
    }
    std::printf("\n");
  }
}

}  // namespace camsdk_bench
