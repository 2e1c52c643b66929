// nxl_SetCamDataGrp2: settings group 2 as a plain ShortBlock of L + 2 bytes, only as
// long as its present fields need; sealing puts the checksum in byte L + 1.
#include "camsdk.h"
#include "core/exchange.h"
#include "core/export.h"
#include "datagroups/data_group.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_SetCamDataGrp2(CamSession* session, const CamDataGrp2* group) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, group);
    uint8_t block[kGrp2BlockSize] = {};
    ByteWriter out(block);
    PackDataGroup<kGrp2FieldSizes>(RecordReader(*group), out);
    const auto n = static_cast<uint8_t>(out.Reader().U8(0) + 2);  // at most 20
    return ExchangeVendorCommand(s, kSetCamDataGrp2, std::nullopt, {block, n});
  });
}
