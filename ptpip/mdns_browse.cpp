/*
 * Builds a list of cameras from multicast DNS answers and turns its changes into events. Take
 * files a datagram's records into the list: a PTR makes an entry, SRV and TXT fill it in, and
 * addresses join through the SRV's target. Query asks for instances at growing intervals and for
 * whatever an unreported entry lacks, while Expire drops entries whose time has run out. NextTurn
 * tells the caller when to call those two again. They share the list without a lock, so calls must
 * not overlap.
 */
#include "ptpip/mdns_browse.h"

#include <algorithm>
#include <cstring>

#include "ptpip/identity.h"

namespace camptpip {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstInterval = 1s;  // then doubling, as continuous querying does
constexpr auto kLongestInterval = 3600s;
constexpr auto kResolveDelay = 20ms;  // for the rest of an answer to arrive before asking
constexpr auto kResolveAgain = 1s;
// A goodbye leaves a record this long (a TTL of 1 s), so that a responder that answers once
// more in passing, or comes straight back, does not make the camera leave and return.
constexpr auto kGoodbyeGrace = 1s;
constexpr size_t kKnownAnswerBytes = 1400;  // known answers that fit one unfragmented packet

// An instance name a host can be given: UTF-8 with no control character.
bool GoodInstance(const std::vector<uint8_t>& label) {
  if (std::any_of(label.begin(), label.end(), [](uint8_t b) { return b < 0x20 || b == 0x7F; }))
    return false;
  // The label has no NUL of its own: the zeroed array supplies the one Utf8ToUnits stops at, so it
  // has to be longer than any label.
  char text[CAMPTPIP_MAX_INSTANCE_BYTES] = {};
  std::copy(label.begin(), label.end(), text);
  char16_t units[CAMPTPIP_MAX_INSTANCE_BYTES];
  return camptpip::Utf8ToUnits(text, units, CAMPTPIP_MAX_INSTANCE_BYTES);
}

Browser::Time Expiry(Browser::Time now, uint32_t ttl) { return now + std::chrono::seconds(ttl); }

}  // namespace

Browser::Browser(Time start) : nextBrowse_(start), interval_(kFirstInterval) {
  dns::MakeName({"_ptp", "_tcp", "local"}, service_);
}

Browser::Camera* Browser::Find(const dns::Name& name) {
  for (Camera& c : cameras_)
    if (dns::SameName(c.name, name)) return &c;
  return nullptr;
}

void Browser::Take(const uint8_t* data, size_t size, Time now, std::vector<Event>& events) {
  dns::Message message;
  if (!dns::ReadMessage(data, size, message)) return;
  // The instances first, then what they need: additional records come in any order.
  for (const dns::Record& r : message.records)
    if (r.type == dns::kPtr) TakePtr(r, now);
  for (const dns::Record& r : message.records)
    if (r.type == dns::kSrv || r.type == dns::kTxt) TakeDetails(r, now);
  for (const dns::Record& r : message.records)
    if (r.type == dns::kA || r.type == dns::kAaaa) TakeAddress(r);
  for (Camera& c : cameras_) {
    // A camera is reported once, when its port, TXT and at least one address are known; addresses
    // that come later are stored but make no new event.
    if (c.reported || !c.haveSrv || !c.haveTxt || (c.v4.empty() && c.v6.empty())) continue;
    c.reported = true;
    events.push_back(Report(CAMPTPIP_CAMERA_FOUND, c));
  }
}

void Browser::TakePtr(const dns::Record& r, Time now) {
  std::vector<uint8_t> instance;
  dns::Name rest;
  if (!dns::SameName(r.name, service_) || !dns::SplitFirst(r.target, instance, rest) ||
      !dns::SameName(rest, service_) || !GoodInstance(instance))
    return;
  Camera* known = Find(r.target);
  if (r.ttl == 0) {  // goodbye
    // A goodbye can only bring the end nearer: with 100 s left it becomes 1 s, with half a second
    // left it stays.
    if (known) known->expires = std::min(known->expires, now + kGoodbyeGrace);
    return;
  }
  if (!known) {
    // A full list ignores new instances until one leaves; those already in it are still renewed.
    if (cameras_.size() >= CAMPTPIP_DISCOVER_MAX_CAMERAS) return;
    cameras_.emplace_back();
    known = &cameras_.back();
    known->name = r.target;
    known->instance = instance;
    // Set only for a new entry, so repeated PTR answers do not keep putting off the questions.
    known->askAt = now + kResolveDelay;
  }
  known->ptrTtl = r.ttl;
  known->ptrSeen = now;
  // Taking the later time means a shorter TTL never cuts a camera's life, and an answer after a
  // goodbye lifts the one-second limit.
  known->expires = std::max(known->expires, Expiry(now, r.ttl));
}

void Browser::TakeDetails(const dns::Record& r, Time now) {
  Camera* c = Find(r.name);
  if (!c) return;
  if (r.ttl == 0) {
    // Only the SRV's goodbye ends the camera; a TXT's is ignored and the text already held stays.
    if (r.type == dns::kSrv) c->expires = std::min(c->expires, now + kGoodbyeGrace);
    return;
  }
  // One expiry serves the whole camera, so a fresh SRV or TXT keeps it alive as a fresh PTR does.
  c->expires = std::max(c->expires, Expiry(now, r.ttl));
  if (r.type == dns::kTxt) {
    c->haveTxt = true;
    c->txt = r.txt;
    return;
  }
  // The addresses belong to the old host; kept, they would be reported with the new target.
  if (c->haveSrv && !dns::SameName(c->target, r.target)) c->v4.clear(), c->v6.clear();
  c->haveSrv = true;
  c->target = r.target;
  c->port = r.port;
}

void Browser::TakeAddress(const dns::Record& r) {
  for (Camera& c : cameras_) {
    // An address is matched by host name, so it needs the SRV first and may serve several cameras
    // on one host. One that comes too early is dropped, and Query asks for it later.
    if (!c.haveSrv || !dns::SameName(c.target, r.name) || r.ttl == 0) continue;
    if (r.type == dns::kA) {
      std::array<uint8_t, 4> a;
      std::copy(r.address, r.address + 4, a.begin());
      if (std::find(c.v4.begin(), c.v4.end(), a) == c.v4.end() && c.v4.size() < CAMPTPIP_MAX_ADDRESSES)
        c.v4.push_back(a);
    } else {
      std::array<uint8_t, 16> a;
      std::copy(r.address, r.address + 16, a.begin());
      if (std::find(c.v6.begin(), c.v6.end(), a) == c.v6.end() && c.v6.size() < CAMPTPIP_MAX_ADDRESSES)
        c.v6.push_back(a);
    }
  }
}

void Browser::Leave(size_t index, std::vector<Event>& events) {
  // A camera that was never reported as found leaves without an event.
  if (cameras_[index].reported) events.push_back(Report(CAMPTPIP_CAMERA_GONE, cameras_[index]));
  cameras_.erase(cameras_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Browser::Expire(Time now, std::vector<Event>& events) {
  // Runs backwards because Leave erases the entry: those after it shift down, and they have been
  // checked already.
  for (size_t i = cameras_.size(); i-- > 0;)
    if (cameras_[i].expires <= now) Leave(i, events);
}

size_t Browser::Query(Time now, uint8_t* out, size_t capacity) {
  std::vector<dns::Question> questions;
  std::vector<dns::Record> known;
  if (now >= nextBrowse_) {
    questions.push_back({service_, dns::kPtr});
    // The cameras already known go along, so they need not answer again: those with more
    // than half their time to live left.
    size_t bytes = 0;
    for (const Camera& c : cameras_) {
      const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - c.ptrSeen).count();
      // With a TTL of 120 s, a PTR seen 59 s ago is listed and one seen 60 s ago is not, so that
      // its camera answers and renews it.
      if (age * 2 >= c.ptrTtl || bytes + service_.size + c.name.size + 10 > kKnownAnswerBytes) continue;
      dns::Record r;
      r.name = service_;
      r.target = c.name;
      r.ttl = c.ptrTtl - static_cast<uint32_t>(age);
      bytes += service_.size + c.name.size + 10;
      known.push_back(r);
    }
    // Counted from now, not from the time it was due, so a late caller does not send a burst.
    // Called on time, the queries go out 0, 1, 3 and 7 s after the start, and so on.
    nextBrowse_ = now + interval_;
    interval_ = std::min<Clock::duration>(interval_ * 2, kLongestInterval);
  }
  for (Camera& c : cameras_) {
    if (c.reported || now < c.askAt) continue;
    // The host to ask addresses for is known only from the SRV, so those questions wait for a
    // later turn.
    if (!c.haveSrv || !c.haveTxt) {
      questions.push_back({c.name, dns::kSrv});
      questions.push_back({c.name, dns::kTxt});
    } else {
      questions.push_back({c.target, dns::kA});
      questions.push_back({c.target, dns::kAaaa});
    }
    c.askAt = now + kResolveAgain;
    // The cameras not reached keep an askAt already past, so NextTurn asks for another turn at
    // once.
    if (questions.size() >= 32) break;  // the rest in the next query
  }
  return questions.empty() ? 0 : dns::WriteQuery(questions, known, out, capacity);
}

Browser::Time Browser::NextTurn() const {
  Time next = nextBrowse_;
  for (const Camera& c : cameras_) {
    // A reported camera has nothing left to ask, and its old askAt would keep the result in the
    // past.
    if (!c.reported) next = std::min(next, c.askAt);
    next = std::min(next, c.expires);
  }
  return next;
}

void Browser::Finish(std::vector<Event>& events) {
  for (Camera& c : cameras_) {
    if (c.reported || !c.haveSrv || (c.v4.empty() && c.v6.empty())) continue;
    c.reported = true;
    events.push_back(Report(CAMPTPIP_CAMERA_FOUND, c));
  }
}

Browser::Event Browser::Report(int what, const Camera& c) {
  Event e{what, {}};
  CamPtpIpCamera& out = e.camera;
  std::copy(c.instance.begin(), c.instance.end(), out.instance);
  const std::string host = dns::Presentation(c.target);
  // The event starts zeroed, so copying at most one byte less than the array leaves a NUL after a
  // host name that had to be cut.
  std::memcpy(out.hostName, host.data(), std::min(host.size(), sizeof out.hostName - 1));
  out.port = c.port;
  // The counts start at zero, and TakeAddress stops each list at CAMPTPIP_MAX_ADDRESSES, which
  // bounds these writes.
  for (const auto& a : c.v4) std::copy(a.begin(), a.end(), out.ipv4[out.ipv4Count++]);
  for (const auto& a : c.v6) std::copy(a.begin(), a.end(), out.ipv6[out.ipv6Count++]);
  static_assert(dns::kMaxTxtStrings == CAMPTPIP_MAX_TXT_ENTRIES);
  for (const auto& text : c.txt) {
    CamPtpIpTxtEntry& entry = out.txt[out.txtCount++];
    entry.size = static_cast<uint32_t>(text.size());  // 255 at most: a DNS string's length
    std::copy(text.begin(), text.end(), entry.text);
  }
  return e;
}

}  // namespace camptpip
