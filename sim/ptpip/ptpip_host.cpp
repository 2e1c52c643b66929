// One initiator's operations: the request (and a write's data), the camera's answer, then
// its data and response, spoilt as the network fault says. Probes on either connection
// are answered between operations.
#include "sim/ptpip/ptpip_host.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "sim/le.h"
#include "sim/ptpip/ptpip_packet.h"

namespace camsim {
namespace {

using namespace ptpip;

constexpr uint32_t kPhaseDataOut = 2;
constexpr uint64_t kStreamedFrom = 1 << 20;  // contents larger than this are streamed
constexpr int kForever = INT_MAX;          // waiting for the next request
constexpr int kSlice = 50;                 // ms between looks at the stop switch

}  // namespace

Host::Host(const Shared& shared, Link command, Link event)
    : s_(shared), command_(std::move(command)), event_(std::move(event)) {
  std::lock_guard<std::mutex> hold(s_.lock);
  s_.camera.Tick();  // the timer's events due before it connected are not its
  eventsSeen_ = s_.camera.eventsRaised();
}

struct Host::Operation {
  uint32_t phase = 0;
  uint16_t code = 0;
  uint32_t transactionId = 0;
  Command command;
};

// A packet on the event connection between operations: a probe, or its response.
bool Host::ServiceEvent() {
  Packet p;
  if (!ReadPacket(event_, s_.stop, kPacketMs, p) || !p.payload.empty()) return false;
  if (p.type == kProbeResponse) return ++s_.probeResponses, true;
  return p.type == kProbeRequest && SendPacket(event_, kProbeResponse);
}

// A Probe Request on `link`, and its Probe Response back.
bool Host::Probe(Link& link) {
  Packet p;
  if (!SendPacket(link, kProbeRequest) || !ReadPacket(link, s_.stop, kPacketMs, p) ||
      p.type != kProbeResponse || !p.payload.empty())
    return false;
  ++s_.probeResponses;
  return true;
}

bool Host::ReadOperation(const std::vector<uint8_t>& q, Operation& op) {
  if (q.size() < 10 || q.size() > 10 + 20 || (q.size() - 10) % 4 != 0) return false;
  op.phase = Le(&q[0], 4);
  op.code = static_cast<uint16_t>(Le(&q[4], 2));
  op.transactionId = Le(&q[6], 4);
  Command& c = op.command;
  c.opCode = op.code;
  c.numParams = static_cast<uint32_t>((q.size() - 10) / 4);
  for (uint32_t i = 0; i < c.numParams; ++i) c.params[i] = Le(&q[10 + 4 * i], 4);
  c.nextPhase = op.phase == kPhaseDataOut ? 4 : 3;
  if (op.phase != kPhaseDataOut) return true;

  // Start Data, then Data pieces and End Data that add up to its total.
  Packet p;
  if (!ReadPacket(command_, s_.stop, kPacketMs, p) || p.type != kStartData || p.payload.size() != 12 ||
      Le(p.payload.data(), 4) != op.transactionId)
    return false;
  const uint64_t total = Le(&p.payload[4], 4) | uint64_t{Le(&p.payload[8], 4)} << 32;
  if (total > kMaxDataOut) return false;
  for (;;) {
    if (!ReadPacket(command_, s_.stop, kPacketMs, p) || (p.type != kData && p.type != kEndData) ||
        p.payload.size() < 4 || Le(p.payload.data(), 4) != op.transactionId ||
        p.payload.size() - 4 > total - c.data.size())
      return false;
    c.data.insert(c.data.end(), p.payload.begin() + 4, p.payload.end());
    if (p.type == kEndData) return c.data.size() == total;
  }
}

// The camera's events raised since this initiator was last sent some, on its event
// connection, each with the transaction ID of the operation after which they went
// (kNoTransaction between operations, and for the timer's).
bool Host::SendEvents(uint32_t transactionId) {
  std::vector<SimEvent> events;
  {
    std::lock_guard<std::mutex> hold(s_.lock);
    s_.camera.Tick();
    eventsSeen_ = s_.camera.EventsAfter(eventsSeen_, events);
  }
  for (const SimEvent& e : events) {
    std::vector<uint8_t> payload;
    PutLe(payload, e.code, 2);
    PutLe(payload, e.exchange != 0 ? transactionId : kNoTransaction, 4);
    for (uint32_t i = 0; i < e.numParams; ++i) PutLe(payload, e.params[i], 4);
    if (!SendPacket(event_, kEvent, payload)) return false;
  }
  return true;
}

// The data phase (when there are read data) and the response, spoilt as `fault` says.
// False when the connection is to end here.
bool Host::SendAnswer(const Operation& op, uint16_t code, std::vector<uint8_t> readData,
                      const std::optional<Contents>& contents, NetworkFault fault) {
  const uint32_t id = fault == NetworkFault::kWrongTransaction ? op.transactionId + 1 : op.transactionId;
  const uint64_t contentBytes = contents ? contents->count : 0;
  // Start Data and the head of End Data (when there are read data), and the response.
  std::vector<uint8_t> startData, endHead, response;
  if (!readData.empty() || contentBytes > 0 || fault == NetworkFault::kOverrun) {
    uint64_t announced = readData.size() + contentBytes;
    if (fault == NetworkFault::kOverrun) {
      if (readData.empty()) readData.push_back(0);
      announced = readData.size() - 1;
    }
    PutLe(startData, 8 + 12, 4);
    PutLe(startData, kStartData, 4);
    PutLe(startData, id, 4);
    PutLe(startData, announced, 8);
    PutLe(endHead, 12 + readData.size() + contentBytes, 4);
    PutLe(endHead, kEndData, 4);
    PutLe(endHead, id, 4);
  }
  const uint32_t length = fault == NetworkFault::kShortLength  ? 4
                          : fault == NetworkFault::kHugeLength ? 0xFFFFFF00u
                                                               : 8 + 6 + 4 * session_.responseParams().size();
  PutLe(response, length, 4);
  PutLe(response, kOperationResponse, 4);
  PutLe(response, code, 2);
  PutLe(response, id, 4);
  for (uint32_t param : session_.responseParams()) PutLe(response, param, 4);

  if (fault != NetworkFault::kCloseMidData && fault != NetworkFault::kStall) {
    // Each packet in a write of its own: one packet per TCP segment for a capture.
    return (startData.empty() ||
            (command_.Write(startData.data(), startData.size()) &&
             command_.Write(endHead.data(), endHead.size(), readData.data(), readData.size()) &&
             (!contents || SendContents(*contents)))) &&
           command_.Write(response.data(), response.size());
  }
  // Half of the answer: to the middle of the read data, or of the response.
  std::vector<uint8_t> bytes = startData;
  bytes.insert(bytes.end(), endHead.begin(), endHead.end());
  const size_t cut = readData.empty() ? bytes.size() + response.size() / 2
                                      : bytes.size() + readData.size() / 2;
  bytes.insert(bytes.end(), readData.begin(), readData.end());
  bytes.insert(bytes.end(), response.begin(), response.end());
  command_.Write(bytes.data(), cut);
  // A stalled camera sends nothing more, until the initiator gives up or it is stopped.
  while (fault == NetworkFault::kStall && !s_.stop) {
    uint8_t drop[1];
    if (command_.Readable(kSlice) && !command_.Read(drop, 1, s_.stop, kSlice)) break;
  }
  return false;
}

// An object's contents, made a piece at a time as they go: the camera never holds them.
bool Host::SendContents(const Contents& contents) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kStreamedFrom, contents.count)));
  for (uint64_t done = 0; done < contents.count;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), contents.count - done));
    CopyObjectBytes(contents.handle, contents.offset + done, piece.data(), n);
    if (!command_.Write(piece.data(), n)) return false;
    done += n;
  }
  return true;
}

bool Host::Operate(const std::vector<uint8_t>& request) {
  Operation op;
  if (!ReadOperation(request, op)) return false;
  // The fault, the exchange count and the answer in one hold of the camera: another
  // initiator's operation cannot come between them.
  NetworkFault fault;
  uint32_t exchanges;
  std::vector<uint8_t> readData;
  std::optional<Contents> contents;
  uint16_t code;
  {
    std::lock_guard<std::mutex> hold(s_.lock);
    fault = s_.camera.faults.network;
    exchanges = s_.camera.exchanges;
    // An object's contents are streamed, but for the faults that cut or change them.
    const bool whole = fault == NetworkFault::kCloseMidData || fault == NetworkFault::kStall ||
                       fault == NetworkFault::kOverrun;
    code = session_.Answer(s_.camera, op.command, readData, whole ? nullptr : &contents);
    // Small contents go with their End Data in one write, as the rest of the answers do.
    if (contents && contents->count <= kStreamedFrom) {
      AppendObjectBytes(contents->handle, contents->offset, contents->count, readData);
      contents.reset();
    }
  }
  if (fault == NetworkFault::kProbe && (!Probe(command_) || !Probe(event_))) return false;
  if (fault == NetworkFault::kEvents) {
    std::vector<uint8_t> e;
    PutLe(e, kEventCode, 2);
    PutLe(e, op.transactionId, 4);
    PutLe(e, exchanges + 1, 4);
    if (!SendPacket(event_, kEvent, e)) return false;
  }
  return SendAnswer(op, code, std::move(readData), contents, fault) && SendEvents(op.transactionId);
}

void Host::Serve() {
  while (!s_.stop) {
    // One wait on both connections.
    Link* const links[] = {&command_, &event_};
    bool ready[2];
    Link::WaitAny(links, 2, kSlice, ready);
    if (ready[1] && !ServiceEvent()) return;
    if (!ready[0]) {
      // Idle: what was raised meanwhile (another initiator's capture, the timer) goes out
      // now, not after this initiator's next operation.
      if (!SendEvents(kNoTransaction)) return;
      continue;
    }
    Packet p;
    if (!ReadPacket(command_, s_.stop, kForever, p)) return;
    if (p.type == kProbeRequest && p.payload.empty()) {
      if (!SendPacket(command_, kProbeResponse)) return;
    } else if (p.type == kProbeResponse && p.payload.empty()) {
      ++s_.probeResponses;
    } else if (p.type != kOperationRequest || !Operate(p.payload)) {
      return;
    }
  }
}

}  // namespace camsim
