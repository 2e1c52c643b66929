// Who is at either end: the identity a host connects as (its GUID and a UTF-8 name that
// must fit the wire), and the camera's as its Init Command Ack gave it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loopback.h"

namespace camsdk_ptpip_test {
namespace {

// Starts from the library's default identity so that the name is the one thing a row varies. At
// most size - 1 bytes are copied, which keeps the field's final NUL; a longer text would arrive
// cut.
CamPtpIpIdentity Named(const std::string& name) {
  CamPtpIpIdentity identity;
  EXPECT_EQ(camptpip_default_identity(&identity), S_OK);
  // Clears the default name first: the empty row copies no bytes and would otherwise still connect
  // as "camsdk".
  std::memset(identity.name, 0, sizeof identity.name);
  std::memcpy(identity.name, name.data(), std::min(name.size(), sizeof identity.name - 1));
  return identity;
}

TEST(PtpIpIdentity, TheHostsNameMustBeUtf8ThatFitsTheWire) {
  Loopback net;
  const std::string address = net.address();
  struct Row {
    const char* name;
    std::string text;
    // The limit counts UTF-16 units, not bytes: 127 emoji are 508 bytes but 254 units and pass,
    // while 256 ASCII bytes are 256 units and fail.
    HRESULT expected;
  } rows[] = {
      {"ASCII", "studio host", S_OK},
      {"accents and a camera emoji", "caf\xC3\xA9 \xF0\x9F\x93\xB7", S_OK},
      {"empty", "", S_OK},
      {"255 units", std::string(255, 'x'), S_OK},
      {"256 units", std::string(256, 'x'), E_INVALIDARG},
      {"127 emoji: 254 units", [] { std::string s; for (int i = 0; i < 127; ++i) s += "\xF0\x9F\x93\xB7"; return s; }(), S_OK},
      {"128 emoji: 256 units", [] { std::string s; for (int i = 0; i < 128; ++i) s += "\xF0\x9F\x93\xB7"; return s; }(), E_INVALIDARG},
      {"a lone continuation byte", "a\x80", E_INVALIDARG},
      {"a character cut short", "a\xC3", E_INVALIDARG},
      {"an overlong encoding", "\xC0\xAF", E_INVALIDARG},
      {"an encoded surrogate", "\xED\xA0\x80", E_INVALIDARG},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CamPtpIpIdentity host = Named(row.text);
    // Starts as its own address, a non-null junk value, so a null after a rejected name proves
    // that the call wrote it.
    CamPtpIp* t = reinterpret_cast<CamPtpIp*>(&t);
    EXPECT_EQ(camptpip_connect_as(address.c_str(), 0, &host, &t), row.expected);
    EXPECT_EQ(t == nullptr, FAILED(row.expected));
    camptpip_close(t);
  }
  // A name with no NUL in its field is no name.
  CamPtpIpIdentity unterminated = Named("");
  // Overwrites the last byte too, which Named leaves zero.
  std::memset(unterminated.name, 'x', sizeof unterminated.name);
  CamPtpIp* t = nullptr;
  EXPECT_EQ(camptpip_connect_as(address.c_str(), 0, &unterminated, &t), E_INVALIDARG);
  EXPECT_EQ(t, nullptr);
}

TEST(PtpIpIdentity, TheDefaultAndTheCamerasIdentity) {
  CamPtpIpIdentity identity;
  ASSERT_EQ(camptpip_default_identity(&identity), S_OK);
  const uint8_t guid[16] = {0x63, 0x61, 0x6D, 0x73, 0x64, 0x6B, 0x2D, 0x70,
                            0x74, 0x70, 0x69, 0x70, 0x00, 0x00, 0x00, 0x04};
  // Compared by length because the GUID contains zero bytes, where a string comparison would stop.
  EXPECT_EQ(std::memcmp(identity.guid, guid, 16), 0);
  EXPECT_STREQ(identity.name, "camsdk");
  EXPECT_EQ(camptpip_default_identity(nullptr), E_INVALIDARG);

  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  CamPtpIpIdentity camera;
  ASSERT_EQ(camptpip_camera_identity(net.transport.get(), &camera), S_OK);
  // The 16 characters fill the field with no NUL after them, so the length has to be given.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(camera.guid), 16), "camsim-responder");
  EXPECT_STREQ(camera.name, "camsim");
  // Major version in the high 16 bits, minor in the low: 1.0.
  EXPECT_EQ(camera.protocolVersion, 0x00010000u);
  EXPECT_EQ(camptpip_camera_identity(net.transport.get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(camptpip_camera_identity(nullptr, &camera), E_INVALIDARG);
}

}  // namespace
}  // namespace camsdk_ptpip_test
