// Every result constant the public headers declare has a name: CamResultName's, which
// names it by its value whichever library returned it, and its own header's name
// function's, which names it as the header does. The constants come from the headers
// themselves (tests/CMakeLists.txt reads their #define lines into result_constants.inc),
// so a result added to a header without a name fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "camptp.h"
#include "camptpip.h"
#include "camsdk.h"
#include "camtransport.h"
#include "camusb.h"
#if defined(_WIN32)
#include "camwia.h"
#endif

namespace {

using NameFunction = const char* (*)(HRESULT);

// Each header's own name function (camwia.h has none: CamResultName names its codes).
constexpr NameFunction kOwnName_camsdk = CamResultName;
constexpr NameFunction kOwnName_camtransport = CamTransportResultName;
constexpr NameFunction kOwnName_camptpip = CamPtpIpResultName;
constexpr NameFunction kOwnName_camptp = CamPtpResultName;
constexpr NameFunction kOwnName_camusb = CamUsbResultName;
[[maybe_unused]] constexpr NameFunction kOwnName_camwia = CamResultName;

struct Constant {
  const char* header;
  const char* name;
  HRESULT value;
  NameFunction own;
};

constexpr Constant kConstants[] = {
#define CAMSDK_RESULT(header, name) {#header ".h", #name, name, kOwnName_##header},
#include "result_constants.inc"
#undef CAMSDK_RESULT
};

bool IsFallback(const char* name) {
  for (const char* fallback : {"Escape failure", "Escape success other than S_OK", "unknown response",
                               "vendor response"})
    if (std::strcmp(name, fallback) == 0) return true;
  return false;
}

TEST(ResultNames, EveryResultConstantOfTheHeadersIsNamed) {
  std::set<std::string> seen;
  for (const Constant& c : kConstants) {
    SCOPED_TRACE(std::string(c.header) + ": " + c.name);
    seen.insert(c.name);
    EXPECT_FALSE(IsFallback(CamResultName(c.value))) << CamResultName(c.value);
    EXPECT_STREQ(c.own(c.value), c.name);
  }
  // The reading of the headers found the results of each of them.
  for (const char* name : {"E_CAM_MALFORMED", "CAM_TRANSPORT_E_TIMEOUT", "CAMPTPIP_E_INIT_FAIL",
                           "CAMPTP_E_WRITE", "CAMPTP_E_DISK_FULL", "CAMUSB_E_NO_CAMERA"})
    EXPECT_EQ(seen.count(name), 1u) << name;
}

// Where two libraries return one value for causes of the same kind, CamResultName gives
// the platform's name, and each library's function its own.
TEST(ResultNames, OneValueOfTwoLibrariesIsNamedByEach) {
  EXPECT_EQ(CAMPTP_E_ACCESS_DENIED, CAMUSB_E_ACCESS);
  EXPECT_STREQ(CamResultName(CAMPTP_E_ACCESS_DENIED), "E_ACCESSDENIED");
  EXPECT_STREQ(CamPtpResultName(CAMPTP_E_ACCESS_DENIED), "CAMPTP_E_ACCESS_DENIED");
  EXPECT_STREQ(CamUsbResultName(CAMUSB_E_ACCESS), "CAMUSB_E_ACCESS");
  // camptp passes a transport's results on, and names them as the transport does.
  EXPECT_STREQ(CamPtpResultName(CAM_TRANSPORT_E_CLOSED), "CAM_TRANSPORT_E_CLOSED");
  EXPECT_STREQ(CamPtpResultName(CAM_DEVICE_RESULT(0x2009)), "Invalid ObjectHandle");
  EXPECT_STREQ(CamPtpResultName(static_cast<HRESULT>(0x8007001F)), "Escape failure");
}

}  // namespace
