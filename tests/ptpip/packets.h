// PTP/IP packets as a test's camera sends them, written out byte by byte.
#pragma once

#include <cstdint>
#include <vector>

namespace camsdk_ptpip_test {

using Bytes = std::vector<uint8_t>;

// A packet of `type` with `payload` (little-endian words put by the helpers below).
inline Bytes Packet(uint32_t type, const Bytes& payload = {}) {
  Bytes p;
  const uint32_t length = static_cast<uint32_t>(8 + payload.size());
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(type >> (8 * i)));
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}
inline Bytes& Put(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}
inline Bytes Response(uint16_t code, uint32_t transaction) {
  Bytes b;
  Put(b, code, 2);
  Put(b, transaction, 4);
  return Packet(7, b);
}
inline Bytes Event(uint16_t code, uint32_t transaction) {
  Bytes b;
  Put(b, code, 2);
  Put(b, transaction, 4);
  return Packet(8, b);
}
inline Bytes StartData(uint32_t transaction, uint64_t total) {
  Bytes b;
  Put(b, transaction, 4);
  Put(b, total, 8);
  return Packet(9, b);
}
inline Bytes DataPiece(uint32_t type, uint32_t transaction, const Bytes& data) {
  Bytes b;
  Put(b, transaction, 4);
  b.insert(b.end(), data.begin(), data.end());
  return Packet(type, b);
}
inline Bytes Then(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace camsdk_ptpip_test
