// The querier's reader of multicast DNS answers (ptpip/dns_message.h): what a good answer
// yields, and every hostile one refused whole.
#include "ptpip/dns_message.h"

#include <gtest/gtest.h>

#include "dns_bytes.h"

namespace {

using namespace discovery_test;
namespace dns = camptpip::dns;

dns::Message Read(const Bytes& bytes, bool expect = true) {
  dns::Message m;
  EXPECT_EQ(dns::ReadMessage(bytes.data(), bytes.size(), m), expect);
  return m;
}

std::string Text(const dns::Name& name) { return dns::Presentation(name); }

TEST(DnsMessage, ReadsACameraWithCompressedNames) {
  // The service name at 12; the instance points at it; SRV's target and A point back.
  Bytes m = Header(1, 4);
  Append(m, Name({"_ptp", "_tcp", "local"}));  // the question, at 12
  Append(m, U16(kPtr));
  Append(m, U16(1));
  Append(m, Record(Name({}, 12), kPtr, 4500, Name({"Kamera S\xC3\xBC" "d 1"}, 12), 1));
  const int instance = 12 + 17 + 4 + 2 + 10;  // the PTR's data
  Append(m, Record(Name({}, instance), kSrv, 120, Srv(15740, Name({"cam-1"}, 12 + 10))));
  Append(m, Record(Name({}, instance), kTxt, 120, Txt({"a=b", "", "key"})));
  Append(m, Record(Name({"CAM-1", "LOCAL"}), kA, 120, {10, 0, 0, 7}));
  const dns::Message read = Read(m);
  ASSERT_EQ(read.records.size(), 4u);
  EXPECT_EQ(Text(read.records[0].name), "_ptp._tcp.local");
  EXPECT_EQ(Text(read.records[0].target), "Kamera S\xC3\xBC" "d 1._ptp._tcp.local");
  EXPECT_EQ(read.records[0].ttl, 4500u);
  EXPECT_FALSE(read.records[0].cacheFlush);
  EXPECT_EQ(read.records[1].port, 15740);
  EXPECT_EQ(Text(read.records[1].target), "cam-1.local");
  EXPECT_TRUE(read.records[1].cacheFlush);
  ASSERT_EQ(read.records[2].txt.size(), 2u);  // the empty string is no entry
  EXPECT_EQ(std::string(read.records[2].txt[1].begin(), read.records[2].txt[1].end()), "key");
  EXPECT_TRUE(dns::SameName(read.records[3].name, read.records[1].target));  // case folded
  EXPECT_EQ(read.records[3].address[3], 7);
}

TEST(DnsMessage, KeepsOnlyWhatTheQuerierUses) {
  Bytes m = Header(0, 3);
  Append(m, Record(Service(), 13, 120, {1, 2}));                           // HINFO: skipped
  Append(m, Record(Service(), kPtr, 120, Instance("x"), 3));               // class CH: skipped
  Append(m, Record(Name({"h", "local"}), kAaaa, 120, Bytes(16, 0xFE)));
  const dns::Message read = Read(m);
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0].type, kAaaa);

  Bytes flood = Header(0, 100);
  for (int i = 0; i < 100; ++i) Append(flood, Record(Name({"h"}), kA, 1, {1, 2, 3, uint8_t(i)}));
  EXPECT_EQ(Read(flood).records.size(), dns::kMaxRecords);

  Bytes strings;
  for (int i = 0; i < 40; ++i) Append(strings, Txt({"k=" + std::to_string(i)}));
  Bytes txt = Header(0, 1);
  Append(txt, Record(Instance("x"), kTxt, 1, strings));
  EXPECT_EQ(Read(txt).records[0].txt.size(), dns::kMaxTxtStrings);
}

struct Hostile {
  const char* what;
  Bytes bytes;
};

std::vector<Hostile> HostileAnswers() {
  const std::string label63(63, 'a'), label64(64, 'a');
  auto one = [](Bytes record) {
    Bytes m = Header(0, 1);
    Append(m, record);
    return m;
  };
  // A name of 4 labels of 63 (257 bytes with the root): one too many.
  Bytes longName = Header(0, 1);
  Append(longName, Record(Name({label63, label63, label63, label63}), kA, 1, {1, 2, 3, 4}));
  // Pointers: to itself, a loop of two, forward, into its own run of labels.
  Bytes self = Header(0, 1);
  Append(self, Record(Name({}, 12), kA, 1, {1, 2, 3, 4}));
  Bytes two = Header(0, 2);
  Append(two, Record(Name({"a"}, 30), kA, 1, {1, 2, 3, 4}));  // points at the next name, at 30
  Append(two, Record(Name({"b"}, 12), kA, 1, {1, 2, 3, 4}));               // which points back
  Bytes forward = Header(0, 1);
  Append(forward, Record(Name({"a"}, 200), kA, 1, {1, 2, 3, 4}));
  Bytes ownRun = Header(0, 1);
  Append(ownRun, Record(Name({"a", "b"}, 14), kA, 1, {1, 2, 3, 4}));  // at "b", before the pointer
  Bytes truncated = Camera("cam", 1, "h");
  truncated.resize(truncated.size() - 3);
  Bytes leftOver = Camera("cam", 1, "h");
  leftOver.push_back(0);
  Bytes txtPast = one(Record(Instance("x"), kTxt, 1, {5, 'a', 'b'}));
  Bytes srvShort = one(Record(Instance("x"), kSrv, 1, {0, 0, 0, 0, 0x3A}));
  Bytes srvLong = one(Record(Instance("x"), kSrv, 1, [] { Bytes d = Srv(1, Name({"h"})); d.push_back(0); return d; }()));
  Bytes bigMessage = Camera("cam", 1, "h");
  bigMessage.resize(dns::kMaxMessage + 1);
  Bytes query = Camera("cam", 1, "h");
  query[2] = 0x00;  // QR clear: a query, not an answer
  Bytes opcode = Camera("cam", 1, "h");
  opcode[2] = 0x84 | 0x08;
  Bytes rcode = Camera("cam", 1, "h");
  rcode[3] = 0x03;
  Bytes countsLie = Camera("cam", 1, "h");
  countsLie[7] = 5;  // 5 answers, 4 sent
  Bytes countsHuge = Header(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  Bytes reserved = Header(0, 1);
  Append(reserved, Bytes{0x40, 0});  // label kind 01
  Append(reserved, Record({}, kA, 1, {1, 2, 3, 4}));
  return {
      {"an empty datagram", {}},
      {"a header cut short", Bytes(11, 0)},
      {"a label of 64 bytes", one(Record(Name({label64}), kA, 1, {1, 2, 3, 4}))},
      {"a name of 257 bytes", longName},
      {"a pointer to itself", self},
      {"two pointers in a loop", two},
      {"a forward pointer", forward},
      {"a pointer into its own labels", ownRun},
      {"a reserved label kind", reserved},
      {"a packet cut short", truncated},
      {"a byte after the last record", leftOver},
      {"a TXT string past its record", txtPast},
      {"an A record of 5 bytes", one(Record(Name({"h"}), kA, 1, {1, 2, 3, 4, 5}))},
      {"an AAAA record of 4 bytes", one(Record(Name({"h"}), kAaaa, 1, {1, 2, 3, 4}))},
      {"an SRV record cut short", srvShort},
      {"an SRV record with a byte after its target", srvLong},
      {"a record longer than the packet", one(Bytes{0, 0, kA, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 1, 2, 3, 4})},
      {"a message over 9000 bytes", bigMessage},
      {"a query", query},
      {"an opcode other than 0", opcode},
      {"an rcode other than 0", rcode},
      {"counts that promise more records than sent", countsLie},
      {"counts of 65535 each in a bare header", countsHuge},
  };
}

TEST(DnsMessage, RefusesHostileAnswersWhole) {
  for (const Hostile& h : HostileAnswers()) {
    SCOPED_TRACE(h.what);
    dns::Message m;
    m.records.resize(1);  // refused: emptied, nothing of it kept
    EXPECT_FALSE(dns::ReadMessage(h.bytes.data(), h.bytes.size(), m));
    EXPECT_TRUE(m.records.empty());
  }
}

TEST(DnsMessage, NamesAndQueries) {
  dns::Name service, name;
  ASSERT_TRUE(dns::MakeName({"_ptp", "_tcp", "local"}, service));
  EXPECT_FALSE(dns::MakeName({std::string(64, 'a')}, name));
  EXPECT_FALSE(dns::MakeName({""}, name));
  const std::string label63(63, 'b');
  EXPECT_TRUE(dns::MakeName({label63, label63, label63, std::string(61, 'c')}, name));  // 255
  EXPECT_FALSE(dns::MakeName({label63, label63, label63, std::string(62, 'c')}, name));
  EXPECT_EQ(dns::Presentation(service), "_ptp._tcp.local");
  const uint8_t odd[] = {'a', '.', 'b', '\\', 0x01};
  dns::Name escaped;
  ASSERT_TRUE(dns::Prepend(odd, sizeof odd, service, escaped));
  EXPECT_EQ(dns::Presentation(escaped), "a\\.b\\\\\\001._ptp._tcp.local");

  // A query for the PTR with the unicast-response bit, and one known answer.
  dns::Record known;
  known.name = service;
  known.target = escaped;
  known.ttl = 3000;
  uint8_t out[512];
  const size_t n = dns::WriteQuery({{service, dns::kPtr}}, {known}, out, sizeof out);
  Bytes expected = Header(1, 1, 0, 0, 0);
  Append(expected, Service());
  Append(expected, U16(kPtr));
  Append(expected, U16(0x8001));
  Append(expected, Record(Service(), kPtr, 3000, Bytes(escaped.bytes, escaped.bytes + escaped.size), 1));
  EXPECT_EQ(Bytes(out, out + n), expected);
  EXPECT_EQ(dns::WriteQuery({{service, dns::kPtr}}, {known}, out, 20), 0u);  // does not fit
}

}  // namespace
