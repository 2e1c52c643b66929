// The in-process simulated camera's events (camsim_read_event) as an event road, like a
// transport's: a thread of the demo's own reads them and calls the callback with each.
#pragma once

#include <atomic>
#include <thread>

#include "camsim.h"
#include "demo_objects.h"

namespace camsdk_demo {

class SimEvents {
 public:
  explicit SimEvents(CamSim* camera) : camera_(camera) {}
  ~SimEvents() { Listen(nullptr, nullptr); }
  SimEvents(const SimEvents&) = delete;
  SimEvents& operator=(const SimEvents&) = delete;

  // The road: listen starts (or with null stops, waiting for a callback under way) the
  // thread; the in-process camera never breaks, so status is S_OK.
  EventRoad Road() {
    return {[this](CamEventCallback callback, void* context) { return Listen(callback, context); },
            [] { return S_OK; }};
  }

 private:
  HRESULT Listen(CamEventCallback callback, void* context);

  CamSim* camera_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
};

}  // namespace camsdk_demo
