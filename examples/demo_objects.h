// The demo's standard operations (camptp.h, loaded at run time like every library):
// `objects` lists the storages and objects, `--download DIR [HANDLE...]` fetches objects
// into a directory, `--tether DIR [--count N]` takes pictures and fetches each as the
// camera announces it.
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
  uint32_t chunk = 0;             // --chunk: bytes per GetPartialObject (0: what the buffer holds)
};

// Waits up to timeoutMs for the camera's next event: S_OK with *event filled, S_FALSE
// when none came, or the transport's failure.
using WaitEvent = std::function<HRESULT(CamEvent& event, uint32_t timeoutMs)>;

// Reads a handle from the command line (decimal or 0x hex); false when it is none.
bool ParseHandle(const std::string& text, uint32_t& handle);

// Runs the request on `device`; `wait` is null for a device without an event channel
// (--tether needs one). The demo's exit status: 0 when every call succeeded, 1 when one
// did not (printed with its result's name and meaning).
int RunObjects(const ObjectsRequest& request, void* device, const WaitEvent& wait);

}  // namespace camsdk_demo
