// A camera over PTP/IP (--device ptpip://HOST[:PORT]), through the transport library
// (camptpip.h), which the demo loads at run time like the SDK's libraries: for example
// camsim-server, the simulated camera as a PTP/IP responder.
#pragma once

#include <functional>
#include <string>

#include "demo_objects.h"

namespace camsdk_demo {

// Reads a --device argument "ptpip://HOST[:PORT]" into `address` ("HOST[:PORT]"); false
// for any other.
bool ParsePtpIpDevice(const std::string& text, std::string& address);

// Connects to `address`, gives the transport's device and its events (the transport's
// event callback, camptpip_set_event_callback, and its status) to `run`, and closes it;
// the demo's exit status (kExitCannotReach, 4, when it cannot connect, with the
// transport's result printed).
int WithPtpIpCamera(const std::string& address,
                    const std::function<int(void* device, const EventRoad& events)>& run);

}  // namespace camsdk_demo
