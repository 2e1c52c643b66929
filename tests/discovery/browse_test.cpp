// One browse (ptpip/mdns_browse.h) on a clock of the test's own: the queries it sends,
// the cameras it reports from scripted answers, their departures, and its bounds.
#include "ptpip/mdns_browse.h"

#include <gtest/gtest.h>

#include <string>

#include "dns_bytes.h"

namespace {

using namespace discovery_test;
using namespace std::chrono_literals;
using camptpip::Browser;
namespace dns = camptpip::dns;

class Browse : public ::testing::Test {
 protected:
  Browser::Time start = Browser::Clock::now();
  Browser browser{start};
  std::vector<Browser::Event> events;

  void Take(const Bytes& m, std::chrono::milliseconds at = 0ms) { browser.Take(m.data(), m.size(), start + at, events); }
  // The questions of the query due at `at`: "name type" each.
  std::vector<std::string> Questions(std::chrono::milliseconds at) {
    uint8_t out[dns::kMaxMessage];
    const size_t n = browser.Query(start + at, out, sizeof out);
    std::vector<std::string> questions;
    if (n == 0) return questions;
    // The query is read back as an answer would be: flip its QR bit.
    Bytes m(out, out + n);
    m[2] |= 0x80;
    const size_t count = size_t(m[4]) << 8 | m[5];
    size_t at2 = 12;
    for (size_t i = 0; i < count; ++i) {
      std::string name;
      while (m[at2] != 0) {
        if (!name.empty()) name += '.';
        name.append(m.begin() + at2 + 1, m.begin() + at2 + 1 + m[at2]);
        at2 += 1 + m[at2];
      }
      questions.push_back(name + " " + std::to_string(m[at2 + 2]) + (m[at2 + 3] & 0x80 ? "" : "?"));
      at2 += 5;
    }
    return questions;
  }
};

TEST_F(Browse, ReportsACameraOnceWithEveryField) {
  EXPECT_EQ(Questions(0ms), std::vector<std::string>{"_ptp._tcp.local 12"});
  Bytes m = Camera("Kamera S\xC3\xBC" "d", 15740, "cam-1");
  Take(m, 5ms);
  Take(m, 6ms);  // the same answer again: no second report
  ASSERT_EQ(events.size(), 1u);
  const CamPtpIpCamera& c = events[0].camera;
  EXPECT_EQ(events[0].what, CAMPTPIP_CAMERA_FOUND);
  EXPECT_STREQ(c.instance, "Kamera S\xC3\xBC" "d");
  EXPECT_STREQ(c.hostName, "cam-1.local");
  EXPECT_EQ(c.port, 15740);
  ASSERT_EQ(c.ipv4Count, 1u);
  EXPECT_EQ(c.ipv4[0][0], 127);
  EXPECT_EQ(c.ipv6Count, 0u);
  ASSERT_EQ(c.txtCount, 2u);
  EXPECT_STREQ(c.txt[0].text, "model=T1");
  EXPECT_EQ(c.txt[1].size, 4u);
  // Asked again after 1 s, the known camera goes along as a known answer; then 2 s later.
  EXPECT_TRUE(Questions(500ms).empty());
  EXPECT_EQ(browser.NextTurn(), start + 1s);
  EXPECT_EQ(Questions(1000ms).size(), 1u);
}

TEST_F(Browse, AsksForWhatAnAnswerLeftOut) {
  Questions(0ms);
  Bytes ptr = Header(0, 1);
  Append(ptr, Record(Service(), kPtr, 4500, Instance("cam"), 1));
  Take(ptr, 10ms);
  EXPECT_TRUE(Questions(15ms).empty());  // a moment for the rest of the answer first
  EXPECT_EQ(Questions(40ms), (std::vector<std::string>{"cam._ptp._tcp.local 33", "cam._ptp._tcp.local 16"}));
  Bytes srv = Header(0, 2);
  Append(srv, Record(Instance("cam"), kSrv, 120, Srv(99, Name({"h", "local"}))));
  Append(srv, Record(Instance("cam"), kTxt, 120, Txt({"x"})));
  Take(srv, 50ms);
  EXPECT_TRUE(events.empty());  // no address yet
  EXPECT_TRUE(Questions(60ms).empty());  // asked a second ago at most
  EXPECT_EQ(Questions(1040ms), (std::vector<std::string>{"_ptp._tcp.local 12", "h.local 1", "h.local 28"}));
  Bytes aaaa = Header(0, 1);
  Append(aaaa, Record(Name({"H", "LOCAL"}), kAaaa, 120, Bytes(16, 0xFD)));
  Take(aaaa, 1100ms);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].camera.ipv6Count, 1u);
  EXPECT_EQ(events[0].camera.ipv4Count, 0u);
}

TEST_F(Browse, ReportsDeparturesByGoodbyeAndByExpiry) {
  Take(Camera("one", 1, "h1"));
  Take(Camera("two", 2, "h2", {127, 0, 0, 2}, 5));
  ASSERT_EQ(events.size(), 2u);
  events.clear();
  Bytes goodbye = Header(0, 1);
  Append(goodbye, Record(Service(), kPtr, 0, Instance("ONE"), 1));
  Take(goodbye, 100ms);
  // A goodbye leaves the camera one second more: an answer in it brings it back.
  Take(Camera("one", 1, "h1"), 500ms);
  browser.Expire(start + 2s, events);
  EXPECT_TRUE(events.empty());
  Take(goodbye, 2s);
  Take(goodbye, 2100ms);
  browser.Expire(start + 3s, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, CAMPTPIP_CAMERA_GONE);
  EXPECT_STREQ(events[0].camera.instance, "one");
  browser.Expire(start + 4s, events);  // once
  EXPECT_EQ(events.size(), 1u);
  browser.Expire(start + 5s, events);  // "two" lived 5 s
  ASSERT_EQ(events.size(), 2u);
  EXPECT_STREQ(events[1].camera.instance, "two");
  Take(Camera("one", 1, "h1"), 6s);  // back again: found again
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].what, CAMPTPIP_CAMERA_FOUND);
}

TEST_F(Browse, IgnoresWhatIsNoCameraAndBoundsWhatItKeeps) {
  Take(Camera("ctl\x01", 1, "h"));                    // a control byte in the name
  Take(Camera("bad \xC3", 1, "h"));                   // not UTF-8
  Bytes other = Header(0, 1);                         // another service's instance
  Append(other, Record(Service(), kPtr, 120, Name({"x", "_http", "_tcp", "local"}), 1));
  Take(other);
  Bytes stray = Header(0, 1);                         // SRV of a camera never announced
  Append(stray, Record(Instance("stray"), kSrv, 120, Srv(1, Name({"h", "local"}))));
  Take(stray);
  EXPECT_TRUE(events.empty());
  for (int i = 0; i < 200; ++i) Take(Camera("cam " + std::to_string(i), 1, "h" + std::to_string(i)));
  EXPECT_EQ(events.size(), CAMPTPIP_DISCOVER_MAX_CAMERAS);
  // The query that follows still fits one packet: known answers beyond it are left out.
  uint8_t out[dns::kMaxMessage];
  EXPECT_LE(browser.Query(start + 1s, out, sizeof out), 1500u);
}

TEST_F(Browse, ReportsACameraWithoutTxtWhenTheBrowseEnds) {
  Bytes m = Header(0, 3);
  Append(m, Record(Service(), kPtr, 120, Instance("no txt"), 1));
  Append(m, Record(Instance("no txt"), kSrv, 120, Srv(7, Name({"h", "local"}))));
  Append(m, Record(Name({"h", "local"}), kA, 120, {10, 1, 2, 3}));
  Take(m);
  EXPECT_TRUE(events.empty());
  browser.Finish(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].camera.txtCount, 0u);
  EXPECT_EQ(events[0].camera.port, 7);
}

}  // namespace

namespace {

int Ignore(void*, int, const CamPtpIpCamera*) { return CAMPTPIP_DISCOVER_CONTINUE; }

// What camptpip_discover refuses it refuses before it opens a socket, so this runs on
// every platform, outside a namespace.
TEST(Discover, RefusesBadArgumentsBeforeItBrowses) {
  EXPECT_EQ(camptpip_discover(10, 0, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(camptpip_discover(10, 0x2, Ignore, nullptr), E_INVALIDARG);
  EXPECT_EQ(camptpip_discover(10, CAMPTPIP_DISCOVER_OWN_QUERIER | 0x80000000u, Ignore, nullptr), E_INVALIDARG);
  EXPECT_STREQ(CamPtpIpResultName(CAMPTPIP_E_NO_NETWORK), "CAMPTPIP_E_NO_NETWORK");
}

}  // namespace
