// nxl_SnapCommand: the snap value in a ShortBlock, 02 lo hi checksum.
#include "camsdk.h"
#include "core/exchange.h"
#include "core/export.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_SnapCommand(CamSession* session, const uint16_t* snap) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, snap);
    uint8_t block[4] = {};
    ByteWriter out(block);
    out.U8(0, 2);
    out.U16(1, *snap);
    return ExchangeVendorCommand(s, kSnapCommand, std::nullopt, {block, sizeof block});
  });
}
