// A camera on USB (--device usb[:BUS:ADDR | :SERIAL]) through the USB transport library
// (camusb.h), which the demo loads at run time like the SDK's libraries: for example the
// simulated camera plugged in by camsim-usb. --list-devices lists the USB cameras (Linux).
#pragma once

#include <functional>
#include <string>

#include "demo_objects.h"

namespace camsdk_demo {

// Reads a --device argument "usb", "usb:BUS:ADDR" or "usb:SERIAL" into the camera's name
// as camusb_open_by_name reads it (what follows "usb:"; "" for the first); false for any
// other.
bool ParseUsbDevice(const std::string& text, std::string& name);

// Opens the camera, gives the transport's device and its events (camusb_set_event_callback
// and camusb_status) to `run` and closes it; the demo's exit status (kExitNoCamera, 3,
// when none matches; kExitCannotReach, 4, when it cannot be opened, with the transport's
// result printed).
int WithUsbCamera(const std::string& name,
                  const std::function<int(void* device, const EventRoad& events)>& run);

// Prints the USB cameras plugged in: 0 when there is one, kExitNoCamera when there is
// none, kExitCannotReach when the transport cannot list (or is not built, as on Windows).
int ListUsbDevices();

}  // namespace camsdk_demo
