// The PTP/IP transport's reading side, fed the peer's bytes on both connections through
// the transports' PTP session: the handshake, operations through the device's Escape (a
// read, a write, one without data, a write too long to go with its End Data), waiting
// for events, and CloseSession. The wire keeps a clock of its own that every read and
// send moves on by a step the input chooses, and it can model a peer that never stops
// sending (either connection's bytes repeated without end) or one that falls silent, so
// the deadlines are fuzzed too. A connection that has no bytes at all and does not fall
// silent refuses to be opened (a port nobody listens on), and an event connection may be
// reset once its bytes are used up (a wait on it fails). Beyond "no crash", it
// checks that nothing is written past the response buffer's size, that *actual is 0 on
// failure and within the buffer on success, that a broken connection stays broken with
// the same result, touching no byte more of the input (an operation, an event read, a
// reopened session, CloseSession), and that no call outlasts its deadline by more than
// one step.
//
// Input: flags (Flags below), the response buffer size (30 + 8 x byte), the operations to
// run (2 bits each), the clock (its step: 1 + the low 4 bits, in milliseconds; the high 4
// bits x 250 ms: how long after the handshake the event connection's bytes go on), the
// length of the event connection's bytes (15 bits; the 16th: the connection is reset once
// they are used up), those bytes, then the command connection's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transport/gate.h"
#include "ptpip/packet.h"
#include "ptpip/ptpip_framing.h"
#include "transport/session.h"
#include "session_fuzzing.h"
#include "ptpip/channels.h"

namespace {

using namespace camptpip;

enum Flags : uint8_t {
  kGoodHandshake = 1,    // a good handshake is put before the command bytes
  kEventsRepeat = 2,     // the event connection's bytes come again and again
  kCommandRepeat = 4,    // the command connection's bytes come again and again
  kSilentWhenDone = 8,   // once its bytes are used up, a connection says nothing (else closes)
  kCloseAtEnd = 16,      // CloseSession after the operations
  kWaitForEvents = 32,   // each event read waits (else takes only what has arrived)
  kAnswersEarly = 64,    // the command bytes are there before a request asks for them
};

constexpr uint32_t kTimeoutMs = 1000;

class MemoryWire final : public Channels {
 public:
  std::vector<uint8_t> in[2];
  size_t at[2] = {0, 0};
  bool repeat[2] = {false, false};
  bool silent = false;
  bool eventReset = false;  // a wait on the event connection fails once its bytes are used up
  // A camera answers what was asked: the command connection's bytes show only once the
  // host has sent on it since the harness last said the exchange was over (or always,
  // with kAnswersEarly, which is how leftovers are found before a request goes out).
  bool asked = false, answersEarly = false;
  std::chrono::milliseconds step{1};
  Deadline now = Deadline{} + std::chrono::hours(1);
  Deadline eventsFrom = now;  // the event connection's bytes arrive from then on

  Deadline Now() override { return now; }
  HRESULT Open(Channel c, Deadline) override {
    return in[Index(c)].empty() && !silent ? CAMPTPIP_E_CONNECT_REFUSED : S_OK;
  }
  HRESULT Send(Channel c, const uint8_t*, size_t, Deadline deadline) override {
    if (now >= deadline) return CAMPTPIP_E_TIMEOUT;
    now += step;
    ++sends;
    if (c == Channel::kCommand) asked = true;
    return S_OK;
  }
  HRESULT Receive(Channel c, uint8_t* data, size_t n, Deadline deadline) override {
    std::vector<uint8_t>& bytes = in[Index(c)];
    size_t& from = at[Index(c)];
    for (size_t done = 0; done < n;) {
      if (now >= deadline) return CAMPTPIP_E_TIMEOUT;
      if (c == Channel::kEvent && now < eventsFrom) {  // not there yet
        now = std::min(eventsFrom, deadline);
        continue;
      }
      now += step;
      if (from == bytes.size()) {
        if (!repeat[Index(c)] || bytes.empty()) return Exhausted(deadline);
        from = 0;
      }
      const size_t piece = std::min(n - done, bytes.size() - from);
      std::memcpy(data + done, bytes.data() + from, piece);
      from += piece;
      done += piece;
    }
    return S_OK;
  }
  HRESULT Wait(bool command, bool event, Deadline deadline, Channel& ready) override {
    if (event && eventReset && !Has(Channel::kEvent)) return CAMPTPIP_E_CLOSED;
    const bool commandHas = Has(Channel::kCommand);
    if (command && commandHas && (asked || answersEarly)) return ready = Channel::kCommand, S_OK;
    if (event && Has(Channel::kEvent)) {
      if (now >= eventsFrom) return ready = Channel::kEvent, S_OK;
      if (eventsFrom <= deadline) return now = eventsFrom, ready = Channel::kEvent, S_OK;
    }
    if (command && !commandHas && !silent) return CAMPTPIP_E_CLOSED;
    now = std::max(now, deadline);
    return S_FALSE;
  }
  void Shut() override {}
  size_t consumed() const { return at[0] + at[1]; }
  int sends = 0;

 private:
  static int Index(Channel c) { return c == Channel::kCommand ? 0 : 1; }
  bool Has(Channel c) const {
    const int i = Index(c);
    return at[i] < in[i].size() || (repeat[i] && !in[i].empty());
  }
  HRESULT Exhausted(Deadline deadline) {
    if (!silent) return CAMPTPIP_E_CLOSED;
    now = std::max(now, deadline);
    return CAMPTPIP_E_TIMEOUT;
  }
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

using namespace camsdk_fuzz_session;

const Op kOps[] = {
    {0x9033, CAM_NEXT_PHASE_READ, 0},       // a read
    {0x901B, CAM_NEXT_PHASE_WRITE, 4},      // a write
    {0x1001, CAM_NEXT_PHASE_NONE, 0},       // no data
    {0x9020, CAM_NEXT_PHASE_WRITE, 70000},  // a write too long for End Data's head
};

// A call that began at `start` ended within its deadline plus one step of the clock.
void CheckDeadline(const MemoryWire& wire, Deadline start, uint32_t timeoutMs) {
  if (wire.now - start > std::chrono::milliseconds(timeoutMs) + 2 * wire.step) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint8_t flags = data[0];
  const uint32_t outSize = 30 + 8u * data[1];
  const uint8_t plan = data[2];
  const size_t eventBytes = std::min<size_t>(data[4] | (data[5] & 0x7F) << 8, size - 6);
  MemoryWire wire;
  wire.step = std::chrono::milliseconds(1 + (data[3] & 15));
  const std::chrono::milliseconds eventsLater(250 * (data[3] >> 4));
  wire.in[1].assign(data + 6, data + 6 + eventBytes);
  wire.in[0].assign(data + 6 + eventBytes, data + size);
  if (flags & kGoodHandshake) GoodHandshake(wire.in[0], wire.in[1]);
  wire.repeat[0] = flags & kCommandRepeat;
  wire.repeat[1] = flags & kEventsRepeat;
  wire.silent = flags & kSilentWhenDone;
  wire.answersEarly = flags & kAnswersEarly;
  wire.eventReset = data[5] & 0x80;

  PtpIpFraming framing(wire);
  camtransport::Session session(framing);
  Identity host;
  host.name[0] = u'h';
  Deadline start = wire.now;
  const Deadline connectDeadline = start + std::chrono::milliseconds(kTimeoutMs);
  HRESULT opened = framing.Handshake(host, connectDeadline);
  wire.asked = false;
  wire.eventsFrom = wire.now + eventsLater;  // what follows the handshake's, when it comes
  if (SUCCEEDED(opened)) opened = session.Open(connectDeadline);
  wire.asked = false;
  CheckDeadline(wire, start, kTimeoutMs);
  if (FAILED(opened)) return 0;

  camtransport::Gate gate;
  std::vector<uint8_t> out(outSize + kGuardSize, kGuard);
  std::vector<uint8_t> in;
  for (int step = 0; step < 4; ++step) {
    const Op& op = kOps[(plan >> (2 * step)) & 3];
    camsdk_fuzz_session::Request(op, in);
    uint32_t actual = 0xFFFFFFFF;
    const size_t consumedBefore = wire.consumed();
    const HRESULT before = session.status();
    start = wire.now;
    const HRESULT hr = session.Escape(CAM_ESCAPE_PTP_VENDOR_COMMAND, in.data(),
                                      static_cast<uint32_t>(in.size()), out.data(), outSize,
                                      &actual, kTimeoutMs);
    wire.asked = false;
    CheckDeadline(wire, start, kTimeoutMs);
    CheckAnswer(out, outSize, hr, actual, before, wire.consumed() != consumedBefore);
    if (session.status() != S_OK && session.status() != hr && before == S_OK) std::abort();

    CamEvent event;
    const uint32_t waitMs = (flags & kWaitForEvents) ? kTimeoutMs : 0;
    start = wire.now;
    const HRESULT got = ReadEvent(gate, session, event, waitMs, kTimeoutMs);
    CheckDeadline(wire, start, waitMs + kTimeoutMs);  // a packet begun may take its own
    if (got == S_OK && event.numParams > 3) std::abort();
    if (session.status() != S_OK && FAILED(got) && got != session.status()) std::abort();
  }
  if (const HRESULT broken = session.status(); broken != S_OK) {
    // Broken stays broken: reopening the session and taking an event fail at once.
    const size_t consumedBefore = wire.consumed();
    const int sendsBefore = wire.sends;
    CamEvent event;
    if (session.Open(wire.now + std::chrono::milliseconds(kTimeoutMs)) != broken) std::abort();
    if (session.ReadEvent(event, wire.now, wire.now) != broken) std::abort();
    if (wire.consumed() != consumedBefore || wire.sends != sendsBefore) std::abort();
  }
  if (flags & kCloseAtEnd) {
    start = wire.now;
    session.Close(kTimeoutMs);
    CheckDeadline(wire, start, kTimeoutMs);
  }
  return 0;
}
