// Multicast DNS answers written out for the discovery tests, byte by byte, so that each
// hostile case shows its fault: a name as labels, a compression pointer, a record with
// any data, and a header whose counts may lie. It is the tests' own writer, not the
// SDK's, and is used by the scripted responder too.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace discovery_test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline Bytes U16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes U32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Labels, then the root (or, with `pointer`, a pointer to that offset instead).
inline Bytes Name(std::initializer_list<std::string> labels, int pointer = -1) {
  Bytes out;
  for (const std::string& l : labels) {
    out.push_back(uint8_t(l.size()));
    for (char c : l) out.push_back(uint8_t(c));  // (not insert: g++ 12 warns falsely of it)
  }
  if (pointer >= 0) Append(out, {uint8_t(0xC0 | pointer >> 8), uint8_t(pointer)});
  else out.push_back(0);
  return out;
}

// A response header: ID 0, flags 0x8400, the four counts as given.
inline Bytes Header(uint16_t questions, uint16_t answers, uint16_t authority = 0, uint16_t additional = 0,
                    uint16_t flags = 0x8400) {
  Bytes out = U16(0);
  for (uint16_t v : {flags, questions, answers, authority, additional}) Append(out, U16(v));
  return out;
}

inline Bytes Record(const Bytes& name, uint16_t type, uint32_t ttl, const Bytes& data,
                    uint16_t klass = 0x8001) {
  Bytes out = name;
  Append(out, U16(type));
  Append(out, U16(klass));
  Append(out, U32(ttl));
  Append(out, U16(uint32_t(data.size())));
  Append(out, data);
  return out;
}

enum : uint16_t { kA = 1, kPtr = 12, kTxt = 16, kAaaa = 28, kSrv = 33 };

inline Bytes Service() { return Name({"_ptp", "_tcp", "local"}); }
inline Bytes Instance(const std::string& name) { return Name({name, "_ptp", "_tcp", "local"}); }
inline Bytes Srv(uint16_t port, const Bytes& target) {
  Bytes out = U16(0);
  Append(out, U16(0));
  Append(out, U16(port));
  Append(out, target);
  return out;
}
inline Bytes Txt(std::initializer_list<std::string> strings) {
  Bytes out;
  for (const std::string& s : strings) {
    out.push_back(uint8_t(s.size()));
    for (char c : s) out.push_back(uint8_t(c));
  }
  return out;
}

// A whole camera in one answer, as responders send it: PTR, SRV, TXT and A (uncompressed).
inline Bytes Camera(const std::string& instance, uint16_t port, const std::string& host,
                    Bytes address = {127, 0, 0, 1}, uint32_t ttl = 120) {
  Bytes m = Header(0, 4);
  Append(m, Record(Service(), kPtr, ttl, Instance(instance), 1));
  Append(m, Record(Instance(instance), kSrv, ttl, Srv(port, Name({host, "local"}))));
  Append(m, Record(Instance(instance), kTxt, ttl, Txt({"model=T1", "id=7"})));
  Append(m, Record(Name({host, "local"}), address.size() == 4 ? kA : kAaaa, ttl, address));
  return m;
}

}  // namespace discovery_test
