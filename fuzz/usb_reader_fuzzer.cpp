// The USB transport's container reader, fed the camera's packets through the transports'
// PTP session: OpenSession, operations through the session's Escape (a read, a write,
// one without data, a write whose container fills whole packets), and event reads. The
// pipes (testing/scripted_pipes.h) have 64-byte packets, so containers span packets
// and zero-length packets appear, and a clock of their own, so the deadlines are fuzzed
// too. Beyond "no crash", it checks that nothing is written past the response buffer's
// size, that *actual is 0 on failure and within the buffer on success, that a broken
// session stays broken with the same result, reading nothing more, and that no call
// outlasts its deadline.
//
// Input: flags (below), the response buffer size (30 + 8 x byte), the operations to run
// (2 bits each), then pieces: a tag byte (its low 2 bits: 0 a raw bulk-in packet, 1 a
// container sent as a camera sends it, 2 an interrupt transfer, 3 the device status),
// a length byte, and that many bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testing/scripted_pipes.h"
#include "transport/gate.h"
#include "transport/session.h"
#include "usb/container_framing.h"
#include "session_fuzzing.h"

namespace {

enum Flags : uint8_t {
  kGoodOpen = 1,       // OpenSession's response comes first
  kFlood = 2,          // an event at every look at interrupt-in
  kStallAtStart = 4,   // bulk-in is halted until the first recovery clears it
  kWaitForEvents = 8,  // each event read waits (else takes only what has arrived)
};

constexpr uint32_t kTimeoutMs = 200;
constexpr size_t kPacket = 64;

using namespace camsdk_fuzz_session;

const Op kOps[] = {
    {0x9033, CAM_NEXT_PHASE_READ, 0},
    {0x901B, CAM_NEXT_PHASE_WRITE, 4},
    {0x1001, CAM_NEXT_PHASE_NONE, 0},
    {0x9016, CAM_NEXT_PHASE_WRITE, 4 * kPacket - 12},  // header and data fill packets
};

void CheckDeadline(const camusb_test::ScriptedPipes& pipes, camtransport::Deadline start) {
  // The operation's timeout, and the recovery's second (which the scripted pipes do not
  // spend: their clock moves only while a read waits).
  if (pipes.now - start > std::chrono::milliseconds(kTimeoutMs + 2)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const uint32_t outSize = 30 + 8u * data[1];
  const uint8_t plan = data[2];
  camusb_test::ScriptedPipes pipes(kPacket);
  pipes.now = camtransport::Deadline{} + std::chrono::hours(1);
  if (flags & kGoodOpen) pipes.Send(camusb_test::Container(3, 0x2001, 0));
  for (size_t at = 3; at + 2 <= size;) {
    const uint8_t tag = data[at] & 3;
    const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    const std::vector<uint8_t> bytes(data + at + 2, data + at + 2 + n);
    at += 2 + n;
    if (tag == 0) pipes.packets.push_back(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, kPacket)));
    if (tag == 1) pipes.Send(bytes);
    if (tag == 2) pipes.interrupts.push_back(bytes);
    if (tag == 3 && n >= 2) pipes.deviceStatus = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }
  pipes.floodEvents = flags & kFlood;
  pipes.stalled = flags & kStallAtStart;

  camusb::ContainerFraming framing(pipes);
  camtransport::Session session(framing);
  camtransport::Deadline start = pipes.now;
  const HRESULT opened = session.Open(start + std::chrono::milliseconds(kTimeoutMs));
  CheckDeadline(pipes, start);
  if (FAILED(opened)) return 0;

  camtransport::Gate gate;
  std::vector<uint8_t> out(outSize + kGuardSize, kGuard);
  std::vector<uint8_t> in;
  for (int step = 0; step < 4; ++step) {
    const Op& op = kOps[(plan >> (2 * step)) & 3];
    Request(op, in);
    uint32_t actual = 0xFFFFFFFF;
    const size_t packetsBefore = pipes.packets.size();
    const HRESULT before = session.status();
    start = pipes.now;
    const HRESULT hr = session.Escape(CAM_ESCAPE_PTP_VENDOR_COMMAND, in.data(),
                                      static_cast<uint32_t>(in.size()), out.data(), outSize,
                                      &actual, kTimeoutMs);
    CheckDeadline(pipes, start);
    CheckAnswer(out, outSize, hr, actual, before, pipes.packets.size() != packetsBefore);

    CamEvent event;
    start = pipes.now;
    ReadEvent(gate, session, event, (flags & kWaitForEvents) ? kTimeoutMs : 0, kTimeoutMs);
    CheckDeadline(pipes, start);
  }
  return 0;
}
