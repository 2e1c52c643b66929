// nxl_GetCamDataGrp1 built against a copy of camsdk.h in which one record changed
// (CamDataGrp1's field9 widened from 16 to 32 bits; see abi_tests.cmake): the ABI check
// must refuse it against the real library's baseline.
#include "camsdk.h"

extern "C" __attribute__((visibility("default"))) HRESULT nxl_GetCamDataGrp1(CamSession* session,
                                                                            CamDataGrp1* group) {
  return session && group ? S_OK : E_INVALIDARG;
}
