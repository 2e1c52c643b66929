// The demo: a host driving every library of the SDK against the simulated camera.
#include <cstdio>

#include "demo_host.h"

using namespace camsdk_demo;

namespace {

constexpr struct {
  const char* name;
  Step run;
} kSteps[] = {
    {"snap", DemoSnap},
    {"clock", DemoClock},
    {"file listing", DemoFileInfo},
    {"data group 1", DemoDataGroup1},
    {"data group 2", DemoDataGroup2},
    {"data group 4", DemoDataGroup4},
    {"movie data group", DemoMovieGroup},
    {"configuration list", DemoConfigList},
    {"focus data group", DemoFocusGroup},
};

}  // namespace

int main() {
  DemoHost host;
  int failures = 0;
  for (const auto& step : kSteps) {
    std::printf("== %s\n", step.name);
    if (!step.run(host)) {
      std::printf("  ** %s did not behave as documented\n", step.name);
      ++failures;
    }
    std::printf("\n");
  }
  std::printf("%s\n", failures == 0 ? "demo: every step behaved as documented"
                                    : "demo: some steps failed");
  return failures == 0 ? 0 : 1;
}
