// The demo host: one session over the simulated camera, with buffers of the sizes the
// SDK asks for, and the printing every step shares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "camsdk.h"
#include "host_library.h"
#include "result_names.h"
#include "sim_camera.h"

namespace camsdk_demo {

class DemoHost {
 public:
  DemoHost() : shortCommand_(293), shortResponse_(287), longCommand_(38), longResponse_(64 * 1024) {
    session.device = camera.device();
    session.shortCommand = shortCommand_.data();
    session.shortCommandSize = static_cast<uint32_t>(shortCommand_.size());
    session.shortResponse = shortResponse_.data();
    session.shortResponseSize = static_cast<uint32_t>(shortResponse_.size());
    session.longCommand = longCommand_.data();
    session.longCommandSize = static_cast<uint32_t>(longCommand_.size());
    session.longResponse = longResponse_.data();
    session.longResponseSize = static_cast<uint32_t>(longResponse_.size());
  }

  camsim::SimCamera camera;
  CamSession session = {};

  // Loads library `name` and finds `symbol` in it; prints why when it cannot.
  template <class Function>
  Function Load(const char* name, const char* symbol) {
    libraries_.emplace_back(new camsdk_host::HostLibrary(name));
    Function f = libraries_.back()->Find<Function>(symbol);
    if (!f) std::printf("  cannot load %s: %s\n", name, libraries_.back()->error().c_str());
    return f;
  }

  // Prints a call's command as sent and its result.
  void Report(const char* call, HRESULT hr) const {
    std::printf("%s -> %s\n", call, camsdk_host::ResultName(hr).c_str());
    const uint8_t* command = session.longPairInUse ? session.longCommand : session.shortCommand;
    std::printf("  command (%u bytes):", session.lastCommandLength);
    for (uint32_t i = 0; i < session.lastCommandLength; ++i)
      std::printf("%s%02X", i % 16 == 0 ? "\n    " : " ", command[i]);
    std::printf("\n");
  }

 private:
  std::vector<uint8_t> shortCommand_, shortResponse_, longCommand_, longResponse_;
  std::vector<std::unique_ptr<camsdk_host::HostLibrary>> libraries_;
};

// One step of the demo; returns false when the SDK did not behave as documented.
using Step = bool (*)(DemoHost& host);

bool DemoSnap(DemoHost& host);
bool DemoClock(DemoHost& host);
bool DemoFileInfo(DemoHost& host);
bool DemoDataGroup1(DemoHost& host);
bool DemoDataGroup2(DemoHost& host);
bool DemoDataGroup4(DemoHost& host);
bool DemoMovieGroup(DemoHost& host);
bool DemoConfigList(DemoHost& host);
bool DemoFocusGroup(DemoHost& host);

}  // namespace camsdk_demo
