// A write case: the SDK's function and both floors take the caller's record as it is;
// each must leave the session (its buffers, the data phase among them, and its
// bookkeeping) as the SDK's call does.
#pragma once

#include "bench_support.h"

namespace camsdk_bench {

template <class Arg>
struct WriteFixture {
  explicit WriteFixture(const Arg& a) : arg(a) {}
  BenchSession b;
  Arg arg;
};

// `physical` is called as physical(session, the record).
template <class Arg, class Physical>
void AddWriteCase(const std::string& id, HRESULT (*sdk)(CamSession*, const Arg*),
                  HRESULT (*naive)(CamSession*, const Arg*), Arg arg, Physical physical) {
  using Fixture = WriteFixture<Arg>;
  AddCase(
      id, [arg] { return std::make_unique<Fixture>(arg); },
      [sdk](Fixture& f) { return sdk(&f.b.s, &f.arg); },
      [naive](Fixture& f) { return naive(&f.b.s, &f.arg); },
      [physical](Fixture& f) { physical(&f.b.s, f.arg); }, [](Fixture&) {},
      [](Fixture& f) { return f.b.Bytes(); }, [](Fixture& f) { return f.b.Bytes(); });
}

// The physical floor of a write whose data phase is encoded in advance: the exchange
// floor places `block` for operation `opCode`.
inline auto PlacedBlock(uint16_t opCode, std::vector<uint8_t> block) {
  const auto exchange = LoadFloor<PFN_floor_exchange>("floor_physical_exchange");
  auto data = std::make_shared<const std::vector<uint8_t>>(std::move(block));
  return [exchange, opCode, data](CamSession* s, const auto&) {
    exchange(s, opCode, 0, 0, nullptr, data->data(), static_cast<uint32_t>(data->size()));
  };
}

}  // namespace camsdk_bench
