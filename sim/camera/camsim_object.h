// What a CamSim handle of the C interface holds: the camera, the lock that guards it
// (its responder answers on a thread of its own), and the device handed to hosts.
#pragma once

#include <mutex>

#include "sim/camera/sim_camera.h"
#include "sim/camsim.h"

namespace camsim {

// The device a host is handed: the camera's own, behind an escape that takes the lock
// and throws nothing.
struct Device {
  const CamEscapeDeviceVtbl* lpVtbl;
  CamSim* owner;
};
extern const CamEscapeDeviceVtbl kDeviceTable;

}  // namespace camsim

struct CamSim {
  camsim::SimCamera camera;
  mutable std::mutex lock;
  camsim::Device device{&camsim::kDeviceTable, this};
  uint64_t eventsRead = 0;  // by the in-process host (camsim_read_event)
};
