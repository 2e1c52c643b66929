// nxl_GetCamDataGrp1: reads settings group 1. The first 22 bytes of the read data are
// copied into a zeroed block (bytes past the response buffer count as zero), the read
// data are verified as a ShortBlock, and the block is unpacked by its mask.
#include "camsdk.h"
#include "core/checked_block.h"
#include "core/exchange.h"
#include "core/export.h"
#include "datagroups/data_group.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_GetCamDataGrp1(CamSession* session, CamDataGrp1* group) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, group);
    uint8_t block[kGrp1BlockSize] = {};
    const HRESULT result = ExchangeVendorCommand(s, kGetCamDataGrp1);
    // A positive success code other than S_OK skips the copy and the check: the zero
    // block then sets the record's mask to 0 and changes no field.
    if (result == S_OK) {
      const ByteReader readData = ReadData(s, Pair::kShort, ReadBound::kBuffer);
      readData.CopyAvailable(0, sizeof block, block);
      // L is trusted within the buffer; a checksum byte past it is malformed.
      if (!VerifyShortBlock(readData)) Fail(E_CAM_CHECKSUM);
    }
    if (FAILED(result)) return result;
    ByteWriter record = RecordWriter(*group);
    UnpackDataGroup<kGrp1FieldSizes>(ByteReader(block, sizeof block), record);
    return result;
  });
}
