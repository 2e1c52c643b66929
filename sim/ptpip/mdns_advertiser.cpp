// The sockets first: Winsock must come before <windows.h>.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using NativeSocket = SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using NativeSocket = int;
#endif

#include <chrono>
#include <cstring>

#include "sim/ptpip/mdns_advertiser.h"

namespace camsim {
namespace {

// The multicast DNS port and IPv4 group. The port is compared with a querier's source port as well
// as bound and sent to.
constexpr uint16_t kMdnsPort = 5353;
constexpr uint8_t kGroup[4] = {224, 0, 0, 251};
constexpr uint16_t kA = 1, kPtr = 12, kTxt = 16, kAaaa = 28, kSrv = 33, kAny = 255;
// The top bit of the class field has two meanings: in an answer it tells caches to flush older
// records of that name and type, in a question it asks for a unicast reply.
constexpr uint16_t kIn = 1, kTopBit = 0x8000;
constexpr uint32_t kTtl = 120;           // what announcements say
constexpr uint32_t kLegacyTtl = 10;      // to a querier on another port (a plain DNS client)
constexpr size_t kMaxQuery = 9000;
constexpr const char* kTxtStrings[] = {"txtvers=1", "sim=1"};

// The header keeps the socket as an intptr_t so that it needs no platform socket headers; this
// turns it back into the system's type.
NativeSocket Native(intptr_t s) { return static_cast<NativeSocket>(s); }

// Network byte order, high byte first: 0x8400 goes out as 84 00. Bits above the low 16 are
// dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// Labels as a wire name, uncompressed.
std::vector<uint8_t> Name(const std::vector<std::string>& labels) {
  // Each label follows its length byte and a zero byte ends the name: _ptp, _tcp, local become 5 +
  // 5 + 6 + 1 = 17 bytes. A length must stay within 63, since the two top bits of that byte mark a
  // compression pointer; Start checks the instance name for this.
  std::vector<uint8_t> name;
  for (const std::string& label : labels) {
    name.push_back(static_cast<uint8_t>(label.size()));
    name.insert(name.end(), label.begin(), label.end());
  }
  name.push_back(0);
  return name;
}

uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// DNS names match without regard to ASCII case. Folding whole wire names is sound because length
// bytes are at most 63, below 'A' (65), so they are never changed.
bool Same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// A query's name at `at`, compression pointers followed (each must point before the run
// of labels it ends, so the walk ends); `at` moves past it. False when it runs outside
// the bytes or past 255.
bool ReadName(const uint8_t* p, size_t size, size_t& at, std::vector<uint8_t>& name) {
  name.clear();
  // `walk` is the reading position and `run` the start of the current run of labels. A pointer
  // must land before `run`, which then moves back to it, so successive jumps strictly descend and
  // cannot loop.
  size_t walk = at, run = at;
  bool jumped = false;
  for (;;) {
    if (walk >= size) return false;
    const uint8_t length = p[walk];
    if ((length & 0xC0) == 0xC0) {
      if (walk + 1 >= size) return false;
      // The low 14 bits are an offset from the start of the message: C0 0C points at byte 12, just
      // after the header.
      const size_t to = static_cast<size_t>(length & 0x3F) << 8 | p[walk + 1];
      if (to >= run) return false;
      // The first pointer ends the name where it stood, so `at` goes two bytes past it; later
      // jumps leave `at` alone.
      if (!jumped) at = walk + 2;
      jumped = true;
      walk = run = to;
      continue;
    }
    // Length bytes with one top bit set are neither label nor pointer and are refused. The 255
    // limit counts length bytes and the closing zero.
    if (length & 0xC0 || name.size() + 1 + length > 255 || walk + 1 + length > size) return false;
    name.insert(name.end(), p + walk, p + walk + 1 + length);
    walk += 1 + length;
    if (length == 0) break;
  }
  if (!jumped) at = walk;
  return true;
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// Encodes the three names once for both replies and comparisons. The instance is a single label,
// so dots or spaces in it stay part of the name. Port 15740 gives the host camsim-15740.local.
Advertiser::Advertiser(const Service& service)
    : service_(service),
      serviceName_(Name({"_ptp", "_tcp", "local"})),
      instanceName_(Name({service.instance, "_ptp", "_tcp", "local"})),
      hostName_(Name({"camsim-" + std::to_string(service.port), "local"})) {}

bool Advertiser::AnnouncedAddress(const std::string& listen, std::vector<uint8_t>& address) {
  uint8_t bytes[16] = {};
  // A colon occurs in numeric IPv6 but not in dotted IPv4, so it chooses the family to parse.
  const bool v6 = listen.find(':') != std::string::npos;
  if (inet_pton(v6 ? AF_INET6 : AF_INET, listen.c_str(), bytes) != 1) return false;
  address.assign(bytes, bytes + (v6 ? 16 : 4));
  for (uint8_t b : address)
    if (b != 0) return true;
  address = {127, 0, 0, 1};
  return true;
}

std::unique_ptr<Advertiser> Advertiser::Start(const Service& service, std::string& error) {
  if (service.instance.empty() || service.instance.size() > 63) {
    error = "the name must be 1 to 63 bytes";
    return nullptr;
  }
  if (service.address.size() != 4 && service.address.size() != 16) {
    error = "no address to announce";
    return nullptr;
  }
  // Owned from here on, so each early return below runs the destructor, which sends no goodbye
  // while there is no thread.
  std::unique_ptr<Advertiser> a(new Advertiser(service));
#if defined(_WIN32)
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return error = "no Winsock", nullptr;
#endif
  const NativeSocket s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  a->socket_ = static_cast<intptr_t>(s);
  const int on = 1;
  // Loopback lets queriers on this same machine hear the announcements.
  const unsigned char ttl = 255, loop = 1;
  // Must precede bind: it lets port 5353 be shared with another multicast DNS responder on this
  // machine that allows it too.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
#if defined(SO_REUSEPORT)
  setsockopt(s, SOL_SOCKET, SO_REUSEPORT, reinterpret_cast<const char*>(&on), sizeof on);
#endif
  sockaddr_in any = {};
  any.sin_family = AF_INET;
  any.sin_port = htons(kMdnsPort);
  ip_mreq join = {};
  std::memcpy(&join.imr_multiaddr, kGroup, 4);
  // A socket that could not be created also ends here, as bind fails on it.
  if (bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&join), sizeof join) != 0 ||
      setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl) != 0 ||
      setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char*>(&loop), sizeof loop) != 0) {
    error = "cannot join the multicast DNS group on port 5353";
    return nullptr;  // the destructor closes the socket
  }
  // The raw pointer stays valid when the unique_ptr is moved to the caller, since the object
  // itself does not move, and the destructor joins the thread before the members go.
  a->thread_ = std::thread([p = a.get()] { p->Run(); });
  return a;
}

Advertiser::~Advertiser() {
  // The thread is joined before the goodbye is sent; otherwise a late announcement with a live TTL
  // could follow it and bring the records back into caches.
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
    const std::vector<uint8_t> goodbye = Records(0, {}, 0, 0, false);
    sockaddr_in group = {};
    group.sin_family = AF_INET;
    group.sin_port = htons(kMdnsPort);
    std::memcpy(&group.sin_addr, kGroup, 4);
    SendTo(goodbye, &group, sizeof group);
  }
  if (socket_ != -1) {
#if defined(_WIN32)
    closesocket(Native(socket_));
    WSACleanup();
#else
    close(Native(socket_));
#endif
  }
}

// A response: `questions` repeated (a legacy querier's), then every record of the camera
// as answers (PTR, SRV, TXT, its address), each with `ttl`.
std::vector<uint8_t> Advertiser::Records(uint16_t id, const std::vector<uint8_t>& questions,
                                         uint16_t questionCount, uint32_t ttl, bool cacheFlush) const {
  std::vector<uint8_t> m;
  Put16(m, id);
  Put16(m, 0x8400);  // a response, authoritative
  Put16(m, questionCount);
  // The answer count, which must match the number of record() calls below.
  Put16(m, 4);
  Put16(m, 0);
  Put16(m, 0);
  m.insert(m.end(), questions.begin(), questions.end());
  const uint16_t unique = static_cast<uint16_t>(kIn | (cacheFlush ? kTopBit : 0));
  auto record = [&](const std::vector<uint8_t>& name, uint16_t type, uint16_t klass,
                    const std::vector<uint8_t>& data) {
    m.insert(m.end(), name.begin(), name.end());
    Put16(m, type);
    Put16(m, klass);
    Put32(m, ttl);
    Put16(m, static_cast<uint32_t>(data.size()));
    m.insert(m.end(), data.begin(), data.end());
  };
  record(serviceName_, kPtr, kIn, instanceName_);  // shared: never cache-flush
  std::vector<uint8_t> srv;
  // SRV data: priority 0, weight 0, port, then the target host, whose address is the last record.
  Put16(srv, 0);
  Put16(srv, 0);
  Put16(srv, service_.port);
  srv.insert(srv.end(), hostName_.begin(), hostName_.end());
  record(instanceName_, kSrv, unique, srv);
  std::vector<uint8_t> txt;
  // Each TXT string has its own length byte: 1 + 9 and 1 + 5 give 16 bytes of data.
  for (const char* s : kTxtStrings) {
    txt.push_back(static_cast<uint8_t>(std::strlen(s)));
    txt.insert(txt.end(), s, s + std::strlen(s));
  }
  record(instanceName_, kTxt, unique, txt);
  record(hostName_, service_.address.size() == 4 ? kA : kAaaa, unique, service_.address);
  return m;
}

// Whether the query asks for any of the camera's records: true with those questions and
// their `count` (to repeat to a legacy querier), and whether one wants a unicast reply.
bool Advertiser::Asked(const uint8_t* query, size_t size, std::vector<uint8_t>& questions,
                       uint16_t& count, bool& unicast) const {
  // Twelve bytes are the fixed header. In byte 2, 0x80 marks a response and 0x78 holds the opcode.
  // Refusing responses also discards this responder's own multicasts when they loop back.
  if (size < 12 || (query[2] & 0x80) || (query[2] & 0x78)) return false;  // a standard query
  const uint16_t total = Be16(query + 4);
  count = 0;
  size_t at = 12;
  bool asked = false;
  unicast = false;
  std::vector<uint8_t> name;
  questions.clear();
  for (uint16_t i = 0; i < total; ++i) {
    // A malformed question drops the whole query, even when an earlier one matched. The four bytes
    // after the name are its type and class.
    if (!ReadName(query, size, at, name) || at + 4 > size) return false;
    const uint16_t type = Be16(query + at), klass = Be16(query + at + 2);
    at += 4;
    const bool mine = ((type == kPtr || type == kAny) && Same(name, serviceName_)) ||
                      ((type == kSrv || type == kTxt || type == kAny) && Same(name, instanceName_)) ||
                      ((type == kA || type == kAaaa || type == kAny) && Same(name, hostName_));
    if (!mine || (klass & ~kTopBit) != kIn) continue;
    asked = true;
    ++count;
    unicast |= (klass & kTopBit) != 0;
    // Copied uncompressed in the asker's own spelling, since pointers into the query would be
    // wrong in the reply. The class goes back without the unicast bit.
    questions.insert(questions.end(), name.begin(), name.end());
    Put16(questions, type);
    Put16(questions, kIn);
  }
  return asked;
}

void Advertiser::SendTo(const std::vector<uint8_t>& message, const void* address, int length) const {
  sendto(Native(socket_), reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()), 0,
         static_cast<const sockaddr*>(address), length);
}

// The thread's loop: announce when due, wait briefly for a query, answer it. The short wait bounds
// how long the destructor's join takes and lets the second announcement go out on an idle link.
void Advertiser::Run() {
  using Clock = std::chrono::steady_clock;
  sockaddr_in group = {};
  group.sin_family = AF_INET;
  group.sin_port = htons(kMdnsPort);
  std::memcpy(&group.sin_addr, kGroup, 4);
  // Built once, as the service does not change after construction; it also serves as the reply to
  // queriers on port 5353.
  const std::vector<uint8_t> announcement = Records(0, {}, 0, kTtl, true);
  int announcements = 0;
  Clock::time_point nextAnnouncement = Clock::now();
  std::vector<uint8_t> query(kMaxQuery), questions;
  while (!stop_) {
    if (announcements < 2 && Clock::now() >= nextAnnouncement) {
      SendTo(announcement, &group, sizeof group);
      ++announcements;
      nextAnnouncement = Clock::now() + std::chrono::seconds(1);
    }
#if defined(_WIN32)
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(Native(socket_), &ready);
    // 50,000 microseconds, the same 50 ms as the poll below.
    timeval tv = {0, 50000};
    if (select(0, &ready, nullptr, nullptr, &tv) <= 0) continue;
#else
    pollfd fd = {Native(socket_), POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) continue;
#endif
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    const auto got = recvfrom(Native(socket_), reinterpret_cast<char*>(query.data()),
                              static_cast<int>(query.size()), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got <= 0) continue;
    uint16_t count = 0;
    bool unicast = false;
    if (!Asked(query.data(), static_cast<size_t>(got), questions, count, unicast)) continue;
    // The source port tells the two kinds of querier apart.
    if (ntohs(from.sin_port) != kMdnsPort) {
      // A plain DNS client's query: to it alone, with its ID and questions, short-lived.
      SendTo(Records(Be16(query.data()), questions, count, kLegacyTtl, false), &from, sizeof from);
    } else {
      SendTo(announcement, unicast ? &from : &group, sizeof group);
    }
  }
}

}  // namespace camsim
