// The discovery querier's reading of what the network sends (ptpip/dns_message.cpp and
// ptpip/mdns_browse.cpp): a run of datagrams, as any responder on the link may send them,
// into one browse on a clock the input drives, with its queries asked for in between.
// Beyond "no crash and no read outside the datagram" (AddressSanitizer: each datagram is
// a block of exactly its size), every promise is checked:
//   a message read is well formed: each name in wire form, labels of 1 to 63 bytes, at
//     most 255 bytes with its root; at most kMaxRecords records, TXT strings bounded;
//   a message refused leaves the message empty;
//   a camera is reported FOUND once (with an address), GONE only after FOUND, never more than
//     CAMPTPIP_DISCOVER_MAX_CAMERAS at once; every field of a report NUL-terminated within
//     its bounds, its counts within theirs; every query fits kMaxMessage.
//
// Input: datagrams, each a step of the clock (one byte, tens of milliseconds), its
// length (two bytes, big-endian) and its bytes.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ptpip/dns_message.h"
#include "ptpip/mdns_browse.h"

namespace {

namespace dns = camptpip::dns;
using camptpip::Browser;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckName(const dns::Name& name) {
  Require(name.size >= 1 && name.size <= dns::kMaxName);
  size_t at = 0;
  while (name.bytes[at] != 0) {
    Require(name.bytes[at] <= dns::kMaxLabel);
    at += 1u + name.bytes[at];
    Require(at < name.size);
  }
  Require(at + 1 == name.size);
}

template <size_t N>
void Terminated(const char (&field)[N]) {
  Require(std::memchr(field, 0, N) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Browser::Time now{};
  Browser browser(now);
  std::set<std::string> present;
  std::vector<Browser::Event> events;
  std::vector<uint8_t> query(dns::kMaxMessage);
  auto check = [&] {
    for (const Browser::Event& e : events) {
      const CamPtpIpCamera& c = e.camera;
      Terminated(c.instance);
      Terminated(c.hostName);
      Require(c.ipv4Count <= CAMPTPIP_MAX_ADDRESSES && c.ipv6Count <= CAMPTPIP_MAX_ADDRESSES);
      Require(e.what != CAMPTPIP_CAMERA_FOUND || c.ipv4Count + c.ipv6Count > 0);
      Require(c.txtCount <= CAMPTPIP_MAX_TXT_ENTRIES);
      for (uint32_t i = 0; i < c.txtCount; ++i)
        Require(c.txt[i].size > 0 && c.txt[i].size < CAMPTPIP_MAX_TXT_ENTRY_BYTES && c.txt[i].text[c.txt[i].size] == 0);
      const std::string name = c.instance;
      Require(!name.empty());
      if (e.what == CAMPTPIP_CAMERA_FOUND) Require(present.insert(name).second);
      else Require(e.what == CAMPTPIP_CAMERA_GONE && present.erase(name) == 1);
      Require(present.size() <= CAMPTPIP_DISCOVER_MAX_CAMERAS);
    }
    events.clear();
  };
  size_t at = 0;
  while (size - at >= 3) {
    now += std::chrono::milliseconds(10 * data[at]);
    const size_t length = std::min<size_t>(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
    at += 3;
    std::vector<uint8_t> datagram(data + at, data + at + length);  // exactly its size
    at += length;

    dns::Message message;
    message.records.resize(1);
    if (dns::ReadMessage(datagram.data(), datagram.size(), message)) {
      Require(message.records.size() <= dns::kMaxRecords);
      for (const dns::Record& r : message.records) {
        CheckName(r.name);
        if (r.type == dns::kPtr || r.type == dns::kSrv) CheckName(r.target);
        Require(r.txt.size() <= dns::kMaxTxtStrings);
        for (const auto& s : r.txt) Require(!s.empty() && s.size() <= 255);
      }
    } else {
      Require(message.records.empty());
    }
    browser.Take(datagram.data(), datagram.size(), now, events);
    browser.Expire(now, events);
    check();
    const size_t n = browser.Query(now, query.data(), query.size());
    Require(n <= dns::kMaxMessage);
  }
  browser.Finish(events);
  check();
  return 0;
}
