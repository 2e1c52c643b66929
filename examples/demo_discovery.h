// Network cameras found by DNS-SD (camptpip_discover, through the transport library the
// demo loads at run time): --list-devices lists them beside the USB or WIA ones, and
// --device ptpip://NAME finds the one with that instance name to connect to.
#pragma once

#include <cstdint>
#include <string>

namespace camsdk_demo {

// How long the demo browses the network when --browse does not say (milliseconds).
inline constexpr uint32_t kDefaultBrowseMs = 1500;

// Prints the PTP/IP cameras that announce themselves within `ms`: how many (0 when none,
// "no network camera found" printed), or -1 when discovery cannot run (the reason
// printed). `ms` 0 browses not at all: 0, nothing printed.
int ListNetworkCameras(uint32_t ms);

// Whether the ptpip:// text is an address to connect to as it is (an IPv4 or IPv6
// address, maybe with a port), rather than a name to look up.
bool IsNumericAddress(const std::string& text);

// Browses up to `ms` for the camera whose instance name is `name`: true with "HOST:PORT"
// (its first IPv4 address, else its first IPv6 one) in `address`, the moment it is found.
// False when it is not found (or discovery cannot run: the reason printed).
bool FindNetworkCamera(const std::string& name, uint32_t ms, std::string& address);

}  // namespace camsdk_demo
