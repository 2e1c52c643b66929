// The devices the WIA device manager enumerates, as read from their properties.
#pragma once

#include <windows.h>
#include <wia.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace camwia {

struct DeviceInfo {
  std::wstring id, name, manufacturer, description;
  uint32_t type = 0;  // WIA_DIP_DEV_TYPE
};

// Most devices one enumeration reads, so that an enumerator that never ends cannot keep
// a call going for ever.
inline constexpr size_t kMaxDevices = 1024;

// Enumerates the local devices of `manager` and appends those it reads to `devices`:
// the cameras only, or every device when `all` is set; it stops after `limit` of them.
// A failure of the enumeration or of a property read is returned as it is, with `step`
// saying which (CAMWIA_STEP_ENUMERATE or CAMWIA_STEP_PROPERTIES).
HRESULT ReadDevices(IWiaDevMgr* manager, bool all, size_t limit,
                    std::vector<DeviceInfo>& devices, uint32_t& step);

}  // namespace camwia
