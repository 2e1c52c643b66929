// nxl_SetCamDataGrp1: settings group 1 packed into its fixed 22-byte block; sealing puts
// the checksum in byte 21, which packing never reaches.
#include "camsdk.h"
#include "core/exchange.h"
#include "core/export.h"
#include "datagroups/data_group.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_SetCamDataGrp1(CamSession* session, const CamDataGrp1* group) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, group);
    uint8_t block[kGrp1BlockSize] = {};
    ByteWriter out(block);
    PackDataGroup<kGrp1FieldSizes>(RecordReader(*group), out);
    return ExchangeVendorCommand(s, kSetCamDataGrp1, std::nullopt, {block, sizeof block});
  });
}
