// The PTP/IP transport's packet reader, fed the peer's bytes on both connections: the
// handshake, operations through the device's Escape (a read, a write, one without data),
// and the event queue. Beyond "no crash", it checks that nothing is written past the
// response buffer's size, that *actual is 0 on failure and within the buffer on success,
// and that a broken connection stays broken with the same result, touching no byte more
// of the input.
//
// Input: flags (bit 0: a good handshake is put before the command bytes), the response
// buffer size (30 + 8 x byte), the operations to run (2 bits each), the length of the
// event connection's bytes (16 bits), those bytes, then the command connection's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "connection.h"
#include "packet.h"
#include "wire.h"

namespace {

using namespace camptpip;

class MemoryWire final : public Wire {
 public:
  std::vector<uint8_t> in[2];
  size_t at[2] = {0, 0};
  size_t sent = 0;

  HRESULT Open(Channel, Deadline) override { return S_OK; }
  HRESULT Send(Channel, const uint8_t*, size_t n, Deadline) override {
    sent += n;
    return S_OK;
  }
  HRESULT Receive(Channel c, uint8_t* data, size_t n, Deadline) override {
    std::vector<uint8_t>& bytes = in[Index(c)];
    size_t& from = at[Index(c)];
    if (n > bytes.size() - from) {
      from = bytes.size();
      return CAMPTPIP_E_CLOSED;
    }
    if (n) std::memcpy(data, bytes.data() + from, n);
    from += n;
    return S_OK;
  }
  HRESULT Wait(bool command, Deadline, Channel& ready) override {
    if (at[1] < in[1].size()) return ready = Channel::kEvent, S_OK;
    if (command && at[0] < in[0].size()) return ready = Channel::kCommand, S_OK;
    return command ? CAMPTPIP_E_CLOSED : S_FALSE;
  }
  void Shut() override {}
  size_t consumed() const { return at[0] + at[1]; }

 private:
  static int Index(Channel c) { return c == Channel::kCommand ? 0 : 1; }
};

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Init Command Ack (connection 1, the name "c"), OpenSession's response (transaction 0);
// Init Event Ack on the event connection.
void GoodHandshake(std::vector<uint8_t>& command, std::vector<uint8_t>& event) {
  std::vector<uint8_t> c;
  Put32(c, 8 + 4 + 16 + 4 + 4);
  Put32(c, kInitCommandAck);
  Put32(c, 1);
  c.insert(c.end(), 16, 0xAB);
  c.insert(c.end(), {'c', 0, 0, 0});
  Put32(c, 0x00010000);
  Put32(c, 14);
  Put32(c, kOperationResponse);
  c.insert(c.end(), {0x01, 0x20});
  Put32(c, 0);
  command.insert(command.begin(), c.begin(), c.end());
  std::vector<uint8_t> e;
  Put32(e, 8);
  Put32(e, kInitEventAck);
  event.insert(event.begin(), e.begin(), e.end());
}

struct Op {
  uint16_t code;
  uint32_t nextPhase;
  std::vector<uint8_t> data;
};
const Op kOps[] = {
    {0x9033, 3, {}},                    // a read
    {0x901B, 4, {0x02, 0x02, 0x01, 0x05}},  // a write
    {0x1001, 5, {}},                    // no data
    {0x9036, 3, {}},
};

constexpr uint8_t kGuard = 0xC5;
constexpr size_t kGuardSize = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  const uint32_t outSize = 30 + 8u * data[1];
  const uint8_t plan = data[2];
  const size_t eventBytes = std::min<size_t>(data[3] | data[4] << 8, size - 5);
  MemoryWire wire;
  wire.in[1].assign(data + 5, data + 5 + eventBytes);
  wire.in[0].assign(data + 5 + eventBytes, data + size);
  if (flags & 1) GoodHandshake(wire.in[0], wire.in[1]);

  Connection connection(wire);
  if (FAILED(connection.Open(After(1000)))) return 0;

  std::vector<uint8_t> out(outSize + kGuardSize, kGuard);
  for (int step = 0; step < 4; ++step) {
    const Op& op = kOps[(plan >> (2 * step)) & 3];
    std::vector<uint8_t> in(38, 0);
    in[0] = static_cast<uint8_t>(op.code);
    in[1] = static_cast<uint8_t>(op.code >> 8);
    in[34] = static_cast<uint8_t>(op.nextPhase);
    in.insert(in.end(), op.data.begin(), op.data.end());
    uint32_t actual = 0xFFFFFFFF;
    const size_t consumedBefore = wire.consumed();
    const HRESULT before = connection.status();
    const HRESULT hr = connection.Escape(0x100, in.data(), static_cast<uint32_t>(in.size()),
                                         out.data(), outSize, &actual, 1000);
    for (size_t i = outSize; i < out.size(); ++i)
      if (out[i] != kGuard) std::abort();  // written past the buffer
    if (FAILED(hr) && actual != 0) std::abort();
    if (SUCCEEDED(hr) && (actual < 30 || actual > outSize)) std::abort();
    if (before != S_OK && (hr != before || wire.consumed() != consumedBefore)) std::abort();
    if (connection.status() != S_OK && connection.status() != hr && before == S_OK) std::abort();
    CamPtpIpEvent event;
    const HRESULT got = connection.ReadEvent(event, 0, 1000);
    if (got == S_OK && event.numParams > 3) std::abort();
  }
  return 0;
}
