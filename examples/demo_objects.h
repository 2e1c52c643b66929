// The demo's standard operations (camptp.h, loaded at run time like every library):
// `objects` lists the storages and objects, `--download DIR [HANDLE...]` fetches objects
// into a directory, `--tether DIR [--count N] [--wait SECONDS]` takes pictures and fetches
// every object the camera announces, once each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "camtransport.h"

namespace camsdk_demo {

struct ObjectsRequest {
  enum Mode { kNone, kList, kDownload, kTether } mode = kNone;
  std::string directory;
  std::vector<uint32_t> handles;  // --download: these (every object when none)
  uint32_t count = 1;             // --tether: pictures to take
  uint32_t waitSeconds = 10;      // --tether: for each picture's objects, one deadline
  uint32_t chunk = 0;             // --chunk: bytes per GetPartialObject (0: what the buffer holds)
};

// The longest --wait, in seconds (a day).
inline constexpr uint32_t kMaxWaitSeconds = 86400;

// The camera's events, on a device that has them. `listen` sets the road's event callback
// (called on a thread of the road's own) and, with null, stops it, waiting for a callback
// under way; it returns the road's result. `status` is S_OK while the road is in sync, else
// why it broke.
struct EventRoad {
  std::function<HRESULT(CamEventCallback callback, void* context)> listen;
  std::function<HRESULT()> status;
};

// Runs the request on `device`; `events` is empty for a device without events (--tether
// needs them). The demo's exit status: 0 when every call succeeded, 1 when one did not
// (printed with its result's name and meaning); an interruption's (demo_interrupt.h).
int RunObjects(const ObjectsRequest& request, void* device, const EventRoad& events);

}  // namespace camsdk_demo
