// "HOST" or "HOST:PORT", as camptpip_connect takes it.
#pragma once

#include <cstdint>
#include <string>

namespace camptpip {

// An IPv6 address takes brackets when a port follows ("[::1]:15740"); without a port
// it may stand bare ("::1"). False when the text is not of that form, or the port is not
// 1 to 65535.
bool ParseAddress(const char* text, std::string& host, uint16_t& port);

}  // namespace camptpip
