// nxl_SetCamDataGrp4: settings group 4 packed into its fixed 23-byte block; sealing puts
// the checksum in byte 22, which packing never reaches.
#include "camsdk.h"
#include "core/exchange.h"
#include "core/export.h"
#include "datagroups/data_group.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_SetCamDataGrp4(CamSession* session, const CamDataGrp4* group) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, group);
    uint8_t block[kGrp4BlockSize] = {};
    ByteWriter out(block);
    PackDataGroup<kGrp4FieldSizes>(RecordReader(*group), out);
    return ExchangeVendorCommand(s, kSetCamDataGrp4, std::nullopt, {block, sizeof block});
  });
}
