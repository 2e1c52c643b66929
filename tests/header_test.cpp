// The header's own inline helpers: the names of results and response codes, and the
// session helper. No library is involved.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "camptp.h"
#include "camptpip.h"
#include "camsdk.h"
#include "camtransport.h"

namespace {

TEST(Header, NamesEveryResultTheSdkReturns) {
  struct Case {
    HRESULT hr;
    const char* name;
  } cases[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_FAIL, "E_FAIL"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_CAM_MALFORMED, "E_CAM_MALFORMED"},
      // The escape's own report that the answer did not fit: named, as no other is.
      {E_CAM_INSUFFICIENT_BUFFER, "E_CAM_INSUFFICIENT_BUFFER"},
      // A camera refusal is named by its code, except the one the checksum error shares.
      {E_CAM_CHECKSUM, "E_CAM_CHECKSUM"},
      {CAM_DEVICE_RESULT(0x2019), "Device Busy"},
      {CAM_DEVICE_RESULT(0x2000), "unknown response"},
      {CAM_DEVICE_RESULT(0x2001), "OK"},
      {CAM_DEVICE_RESULT(0x2020), "Specification of Destination Unsupported"},
      {CAM_DEVICE_RESULT(0x2021), "unknown response"},
      {CAM_DEVICE_RESULT(0x0001), "unknown response"},
      {CAM_DEVICE_RESULT(0xA001), "vendor response"},
      // Whatever else the escape returned.
      {static_cast<HRESULT>(0x8007001F), "Escape failure"},
      {static_cast<HRESULT>(0x80000000), "Escape failure"},
      {static_cast<HRESULT>(2), "Escape success other than S_OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(CamResultName(c.hr), c.name);
  }
}

// Each transport's names for its own results, and the SDK's names for the rest: a refused
// connection is not an "Escape failure".
TEST(Header, NamesTheTransportsResults) {
  struct Case {
    HRESULT hr;
    const char* transport;  // CamTransportResultName
    const char* ptpip;      // CamPtpIpResultName
  } cases[] = {
      {CAM_TRANSPORT_E_PROTOCOL, "CAM_TRANSPORT_E_PROTOCOL", "CAMPTPIP_E_PROTOCOL"},
      {CAM_TRANSPORT_E_CLOSED, "CAM_TRANSPORT_E_CLOSED", "CAMPTPIP_E_CLOSED"},
      {CAM_TRANSPORT_E_TIMEOUT, "CAM_TRANSPORT_E_TIMEOUT", "CAMPTPIP_E_TIMEOUT"},
      {CAM_TRANSPORT_E_INSUFFICIENT_BUFFER, "CAM_TRANSPORT_E_INSUFFICIENT_BUFFER",
       "CAMPTPIP_E_INSUFFICIENT_BUFFER"},
      {CAM_TRANSPORT_E_CANCELLED, "CAM_TRANSPORT_E_CANCELLED", "CAMPTPIP_E_CANCELLED"},
      {CAMPTPIP_E_INIT_FAIL, "HRESULT_FROM_WIN32(ERROR_REQUEST_REFUSED)", "CAMPTPIP_E_INIT_FAIL"},
      {CAMPTPIP_E_CONNECT_REFUSED, "HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED)",
       "CAMPTPIP_E_CONNECT_REFUSED"},
      {CAMPTPIP_E_HOST_NOT_FOUND, "HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND)", "CAMPTPIP_E_HOST_NOT_FOUND"},
      {S_OK, "S_OK", "S_OK"},
      {E_INVALIDARG, "E_INVALIDARG", "E_INVALIDARG"},
      {E_CAM_MALFORMED, "E_CAM_MALFORMED", "E_CAM_MALFORMED"},
      {CAM_DEVICE_RESULT(0x2019), "Device Busy", "Device Busy"},  // OpenSession refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ptpip);
    EXPECT_STREQ(CamTransportResultName(c.hr), c.transport);
    EXPECT_STREQ(CamPtpIpResultName(c.hr), c.ptpip);
  }
  // The transports' codes are the SDK's: one value, one meaning.
  EXPECT_EQ(CAMPTPIP_E_PROTOCOL, CAM_TRANSPORT_E_PROTOCOL);
  EXPECT_EQ(CAM_TRANSPORT_E_INSUFFICIENT_BUFFER, E_CAM_INSUFFICIENT_BUFFER);
  // A download the host stops through its transport ends with the download's own result.
  EXPECT_EQ(CAM_TRANSPORT_E_CANCELLED, CAMPTP_E_STOPPED);
}

TEST(Header, NamesEachStandardResponseCodeOnce) {
  std::set<std::string> names;
  for (uint32_t code = 0x2001; code <= 0x2020; ++code)
    names.insert(CamResponseCodeName(static_cast<uint16_t>(code)));
  EXPECT_EQ(names.size(), 0x20u);
  EXPECT_EQ(names.count("unknown response") + names.count("vendor response"), 0u);
  EXPECT_STREQ(CamResponseCodeName(0x2002), "General Error");
  EXPECT_STREQ(CamResponseCodeName(0x2005), "Operation Not Supported");
  EXPECT_STREQ(CamResponseCodeName(0x2000), "unknown response");
  EXPECT_STREQ(CamResponseCodeName(0xAFFF), "vendor response");
  EXPECT_STREQ(CamResponseCodeName(0xB000), "unknown response");
}

TEST(Header, SessionHelperFillsEveryMember) {
  uint8_t a[1], b[2], c[3], d[4];
  int device = 0;
  CamSession s;
  std::memset(&s, 0xEE, sizeof s);
  CamSessionInit(&s, &device, a, 293, b, 287, c, 38, d, 4096);
  EXPECT_EQ(s.device, &device);
  for (uint8_t byte : s.hostReserved) EXPECT_EQ(byte, 0);
  EXPECT_EQ(s.shortCommand, a);
  EXPECT_EQ(s.shortResponse, b);
  EXPECT_EQ(s.longCommand, c);
  EXPECT_EQ(s.longResponse, d);
  EXPECT_EQ(s.shortCommandSize, 293u);
  EXPECT_EQ(s.shortResponseSize, 287u);
  EXPECT_EQ(s.longCommandSize, 38u);
  EXPECT_EQ(s.longResponseSize, 4096u);
  EXPECT_EQ(s.lastCommandLength, 0u);
  EXPECT_EQ(s.lastResponseLength, 0u);
  EXPECT_EQ(s.longPairInUse, 0u);
  EXPECT_EQ(s.exchangeStarted, 0u);
}

}  // namespace
