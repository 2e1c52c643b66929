// nxl_SetCamClockAdj: the clock adjustment in a ShortBlock, 06 adjust32 adjust16 checksum.
#include "camsdk.h"
#include "core/exchange.h"
#include "core/export.h"

using namespace camsdk;

// adjust32 fills bytes 1 to 4 and adjust16 bytes 5 and 6; no line here sets byte 7, the checksum's
// place. CheckArguments comes first because adjustment is dereferenced after it.
CAMSDK_EXPORT HRESULT nxl_SetCamClockAdj(CamSession* session, const CamClockAdj* adjustment) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, adjustment);
    uint8_t block[8] = {};
    ByteWriter out(block);
    out.U8(0, 6);
    out.U32(1, adjustment->adjust32);
    out.U16(5, adjustment->adjust16);
    return ExchangeVendorCommand(s, kSetCamClockAdj, std::nullopt, {block, sizeof block});
  });
}
