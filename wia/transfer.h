// One item's data, transferred in bands (IWiaDataTransfer::idtGetBandedData) to a
// receiver, with the host's progress callback and every band checked against the last
// and the item's size.
#pragma once

#include <windows.h>
#include <wia.h>

#include <cstdint>

#include "camwia.h"
#include "wia/items.h"

namespace camwia {

// HRESULT_FROM_WIN32(ERROR_CANCELLED): the host asked to stop, or WIA cancelled.
inline constexpr HRESULT kStopped = static_cast<HRESULT>(0x800704C7);

// Where the bytes go. Take returns S_OK to go on, or the failure to end the transfer
// with, and the step it belongs to.
class Receiver {
 public:
  virtual HRESULT Take(const uint8_t* bytes, uint32_t size, uint32_t& step) = 0;

 protected:
  ~Receiver() = default;
};

// Transfers `item` (read into `info`) to `receiver`: S_OK once every byte arrived (as
// many as the item's size, when it states one), or the failure and its step.
HRESULT Transfer(IWiaItem* item, const ItemInfo& info, Receiver& receiver,
                 CamWiaProgress progress, void* context, uint32_t& step);

}  // namespace camwia
