// A write case: the SDK's function and the naive floor take the caller's record as it is;
// the physical floor places `block`, the data phase the SDK sends for it.
#pragma once

#include "bench_support.h"

namespace camsdk_bench {

template <class Arg>
struct WriteFixture {
  explicit WriteFixture(const Arg& a) : arg(a) {}
  BenchSession b;
  Arg arg;
};

// `physical` is called as physical(session, block bytes, block size).
template <class Arg, class Physical>
void AddWriteCase(const std::string& id, HRESULT (*sdk)(CamSession*, const Arg*),
                  HRESULT (*naive)(CamSession*, const Arg*), Arg arg, std::vector<uint8_t> block,
                  Physical physical) {
  using Fixture = WriteFixture<Arg>;
  auto data = std::make_shared<std::vector<uint8_t>>(std::move(block));
  AddCase(
      id, [arg] { return std::make_unique<Fixture>(arg); },
      [sdk](Fixture& f) { return sdk(&f.b.s, &f.arg); },
      [naive](Fixture& f) { return naive(&f.b.s, &f.arg); },
      [physical, data](Fixture& f) {
        physical(&f.b.s, data->data(), static_cast<uint32_t>(data->size()));
      },
      [](Fixture&) {}, [](Fixture& f) { return f.b.Bytes(); },
      [data](Fixture& f) {
        return std::string(reinterpret_cast<const char*>(f.b.s.shortCommand + 38), data->size());
      });
}

}  // namespace camsdk_bench
