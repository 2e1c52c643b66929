// The responder's side of PTP/IP: its own packet reader and writer over a Link, the two
// Inits, and one operation at a time: the request (and a write's data), the camera's
// answer, then its data and response, spoilt as the network fault says.
#include "ptpip_responder.h"

#include <climits>

#include "wire.h"

namespace camsim {
namespace {

enum : uint32_t {
  kInitCommandRequest = 1, kInitCommandAck, kInitEventRequest, kInitEventAck, kInitFail,
  kOperationRequest, kOperationResponse, kEvent, kStartData, kData, kCancel, kEndData,
  kProbeRequest, kProbeResponse,
};
enum : uint16_t {
  kGetDeviceInfo = 0x1001, kOpenSession = 0x1002, kCloseSession = 0x1003,
  kSessionNotOpen = 0x2003, kInvalidParameter = 0x201D, kSessionAlreadyOpen = 0x201E,
};
constexpr uint32_t kPhaseDataOut = 2;
constexpr uint32_t kFailRejected = 1, kFailBusy = 2;
constexpr uint32_t kVersion = 0x00010000;
constexpr uint16_t kEventCode = 0xC001;  // a vendor event: "something changed"

constexpr size_t kMaxPayload = 64 * 1024;   // the largest packet the camera reads whole
constexpr uint64_t kMaxDataOut = 1 << 20;   // the largest data phase it accepts
constexpr int kForever = INT_MAX;           // waiting for the next request
constexpr int kPacketMs = 5000;             // the rest of a packet once it has begun

constexpr uint8_t kGuid[16] = {0x63, 0x61, 0x6D, 0x73, 0x69, 0x6D, 0x2D, 0x72,
                               0x65, 0x73, 0x70, 0x6F, 0x6E, 0x64, 0x65, 0x72};

struct Packet {
  uint32_t type = 0;
  std::vector<uint8_t> payload;
};

bool ReadPacket(Link& link, const std::atomic<bool>& stop, int idleMs, Packet& packet) {
  uint8_t header[8];
  if (!link.Read(header, 1, stop, idleMs) || !link.Read(header + 1, 7, stop, kPacketMs)) return false;
  const uint32_t length = Le(header, 4);
  packet.type = Le(header + 4, 4);
  if (length < 8 || length - 8 > kMaxPayload) return false;
  packet.payload.resize(length - 8);
  return packet.payload.empty() || link.Read(packet.payload.data(), packet.payload.size(), stop, kPacketMs);
}

// A packet: its length, its type, then `payload`.
std::vector<uint8_t> Make(uint32_t type, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> p;
  PutLe(p, 8 + payload.size(), 4);
  PutLe(p, type, 4);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

void PutText(std::vector<uint8_t>& out, const char* text) {  // UTF-16LE with its NUL
  for (const char* c = text;; ++c) {
    PutLe(out, static_cast<uint8_t>(*c), 2);
    if (!*c) break;
  }
}

struct Operation {
  uint32_t phase = 0;
  uint16_t code = 0;
  uint32_t transactionId = 0;
  Command command;
};

}  // namespace

// One initiator's connections and its PTP session.
struct Responder::Session {
  Responder& r;
  Link command, event;
  bool open = false;
  uint64_t eventsSeen = 0;              // the camera's events this host has been sent
  std::vector<uint32_t> responseParams;  // of the latest answer

  bool Init(uint32_t connectionNumber, NetworkFault fault) {
    Packet p;
    if (!ReadPacket(command, r.stop_, kPacketMs, p) || p.type != kInitCommandRequest) return false;
    // GUID, name up to its NUL, version.
    size_t at = 16;
    while (at + 2 <= p.payload.size() && Le(&p.payload[at], 2) != 0) at += 2;
    const bool good = at + 2 + 4 == p.payload.size();
    if (!good || fault == NetworkFault::kInitFail) {
      std::vector<uint8_t> reason;
      PutLe(reason, good ? kFailBusy : kFailRejected, 4);
      command.Write(Make(kInitFail, reason).data(), 12);
      return false;
    }
    // Connection number, GUID, name, version. Reserved whole at once: without it GCC 12 at
    // -O3 takes the GUID's insert after the first growth for an overflow (a false alarm).
    std::vector<uint8_t> ack;
    ack.reserve(4 + sizeof kGuid + 2 * sizeof "camsim" + 4);
    PutLe(ack, connectionNumber, 4);
    ack.insert(ack.end(), std::begin(kGuid), std::end(kGuid));
    PutText(ack, "camsim");
    PutLe(ack, kVersion, 4);
    const std::vector<uint8_t> packet = Make(kInitCommandAck, ack);
    if (!command.Write(packet.data(), packet.size())) return false;

    for (int waited = 0; !r.listening_.Accept(event, 50); waited += 50)
      if (r.stop_ || waited >= kPacketMs) return false;
    if (!ReadPacket(event, r.stop_, kPacketMs, p) || p.type != kInitEventRequest ||
        p.payload.size() != 4 || Le(p.payload.data(), 4) != connectionNumber)
      return false;
    const std::vector<uint8_t> eventAck = Make(kInitEventAck);
    return event.Write(eventAck.data(), eventAck.size());
  }

  // A packet on the event connection between operations: a probe, or its response.
  bool ServiceEvent() {
    Packet p;
    if (!ReadPacket(event, r.stop_, kPacketMs, p) || !p.payload.empty()) return false;
    if (p.type == kProbeResponse) return ++r.probeResponses_, true;
    if (p.type != kProbeRequest) return false;
    const std::vector<uint8_t> answer = Make(kProbeResponse);
    return event.Write(answer.data(), answer.size());
  }

  // A Probe Request on `link`, and its Probe Response back.
  bool Probe(Link& link) {
    const std::vector<uint8_t> probe = Make(kProbeRequest);
    Packet p;
    if (!link.Write(probe.data(), probe.size()) || !ReadPacket(link, r.stop_, kPacketMs, p) ||
        p.type != kProbeResponse || !p.payload.empty())
      return false;
    ++r.probeResponses_;
    return true;
  }

  bool ReadOperation(const Packet& request, Operation& op) {
    const auto& q = request.payload;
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
    if (!ReadPacket(command, r.stop_, kPacketMs, p) || p.type != kStartData || p.payload.size() != 12 ||
        Le(p.payload.data(), 4) != op.transactionId)
      return false;
    const uint64_t total = Le(&p.payload[4], 4) | uint64_t{Le(&p.payload[8], 4)} << 32;
    if (total > kMaxDataOut) return false;
    for (;;) {
      if (!ReadPacket(command, r.stop_, kPacketMs, p) || (p.type != kData && p.type != kEndData) ||
          p.payload.size() < 4 || Le(p.payload.data(), 4) != op.transactionId ||
          p.payload.size() - 4 > total - c.data.size())
        return false;
      c.data.insert(c.data.end(), p.payload.begin() + 4, p.payload.end());
      if (p.type == kEndData) return c.data.size() == total;
    }
  }

  uint16_t Answer(const Operation& op, std::vector<uint8_t>& readData) {
    responseParams.clear();
    switch (op.code) {
      case kOpenSession:
        if (open) return kSessionAlreadyOpen;
        if (op.command.numParams < 1 || op.command.params[0] == 0) return kInvalidParameter;
        open = true;
        return kOk;
      default:
        break;
    }
    if (!open && op.code != kGetDeviceInfo) return kSessionNotOpen;
    if (op.code == kCloseSession) {
      open = false;
      return kOk;
    }
    std::lock_guard<std::mutex> hold(r.lock_);
    const uint16_t code = r.camera_.Respond(op.command, readData);
    responseParams = r.camera_.responseParams;
    return code;
  }

  // The camera's events raised since this host was last sent some, on its event
  // connection, each with the transaction ID of the operation that raised it.
  bool SendEvents(uint32_t transactionId) {
    std::vector<SimEvent> events;
    {
      std::lock_guard<std::mutex> hold(r.lock_);
      eventsSeen = r.camera_.EventsAfter(eventsSeen, events);
    }
    for (const SimEvent& e : events) {
      std::vector<uint8_t> payload;
      PutLe(payload, e.code, 2);
      PutLe(payload, transactionId, 4);
      for (uint32_t i = 0; i < e.numParams; ++i) PutLe(payload, e.params[i], 4);
      const std::vector<uint8_t> packet = Make(kEvent, payload);
      if (!event.Write(packet.data(), packet.size())) return false;
    }
    return true;
  }

  // The data phase (when there are read data) and the response, spoilt as `fault` says.
  // False when the connection is to end here.
  bool SendAnswer(const Operation& op, uint16_t code, std::vector<uint8_t> readData,
                  NetworkFault fault) {
    const uint32_t id = fault == NetworkFault::kWrongTransaction ? op.transactionId + 1 : op.transactionId;
    // Start Data and the head of End Data (when there are read data), and the response.
    std::vector<uint8_t> startData, endHead, response;
    if (!readData.empty() || fault == NetworkFault::kOverrun) {
      uint64_t announced = readData.size();
      if (fault == NetworkFault::kOverrun) {
        if (readData.empty()) readData.push_back(0);
        announced = readData.size() - 1;
      }
      PutLe(startData, 8 + 12, 4);
      PutLe(startData, kStartData, 4);
      PutLe(startData, id, 4);
      PutLe(startData, announced, 8);
      PutLe(endHead, 12 + readData.size(), 4);
      PutLe(endHead, kEndData, 4);
      PutLe(endHead, id, 4);
    }
    const uint32_t length = fault == NetworkFault::kShortLength  ? 4
                            : fault == NetworkFault::kHugeLength ? 0xFFFFFF00u
                                                                 : 8 + 6 + 4 * responseParams.size();
    PutLe(response, length, 4);
    PutLe(response, kOperationResponse, 4);
    PutLe(response, code, 2);
    PutLe(response, id, 4);
    for (uint32_t param : responseParams) PutLe(response, param, 4);

    if (fault != NetworkFault::kCloseMidData && fault != NetworkFault::kStall) {
      // Each packet in a write of its own: one packet per TCP segment for a capture.
      return (startData.empty() ||
              (command.Write(startData.data(), startData.size()) &&
               command.Write(endHead.data(), endHead.size(), readData.data(), readData.size()))) &&
             command.Write(response.data(), response.size());
    }
    // Half of the answer: to the middle of the read data, or of the response.
    std::vector<uint8_t> bytes = startData;
    bytes.insert(bytes.end(), endHead.begin(), endHead.end());
    const size_t cut = readData.empty() ? bytes.size() + response.size() / 2
                                        : bytes.size() + readData.size() / 2;
    bytes.insert(bytes.end(), readData.begin(), readData.end());
    bytes.insert(bytes.end(), response.begin(), response.end());
    command.Write(bytes.data(), cut);
    // A stalled camera sends nothing more, until the initiator gives up or it is stopped.
    while (fault == NetworkFault::kStall && !r.stop_) {
      uint8_t drop[1];
      if (command.Readable(50) && !command.Read(drop, 1, r.stop_, 50)) break;
    }
    return false;
  }

  bool Operate(const Packet& request) {
    Operation op;
    if (!ReadOperation(request, op)) return false;
    NetworkFault fault;
    uint32_t exchanges;
    {
      std::lock_guard<std::mutex> hold(r.lock_);
      fault = r.camera_.faults.network;
      exchanges = r.camera_.exchanges;
    }
    std::vector<uint8_t> readData;
    const uint16_t code = Answer(op, readData);
    if (fault == NetworkFault::kProbe && (!Probe(command) || !Probe(event))) return false;
    if (fault == NetworkFault::kEvents) {
      std::vector<uint8_t> e;
      PutLe(e, kEventCode, 2);
      PutLe(e, op.transactionId, 4);
      PutLe(e, exchanges + 1, 4);
      const std::vector<uint8_t> packet = Make(kEvent, e);
      if (!event.Write(packet.data(), packet.size())) return false;
    }
    return SendAnswer(op, code, std::move(readData), fault) && SendEvents(op.transactionId);
  }

  void Run() {
    while (!r.stop_) {
      if (event.Readable(0) && !ServiceEvent()) return;
      if (!command.Readable(50)) continue;
      Packet p;
      if (!ReadPacket(command, r.stop_, kForever, p)) return;
      if (p.type == kProbeRequest && p.payload.empty()) {
        const std::vector<uint8_t> answer = Make(kProbeResponse);
        if (!command.Write(answer.data(), answer.size())) return;
      } else if (p.type == kProbeResponse && p.payload.empty()) {
        ++r.probeResponses_;
      } else if (p.type != kOperationRequest || !Operate(p)) {
        return;
      }
    }
  }
};

bool Responder::Start(const std::string& address, uint16_t port, std::string& error) {
  if (!Link::Listen(address, port, listening_, port_, error)) return false;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Responder::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  listening_.Close();
}

void Responder::Run() {
  uint32_t connectionNumber = 0;
  while (!stop_) {
    Link command;
    if (!listening_.Accept(command, 50)) continue;
    NetworkFault fault;
    {
      std::lock_guard<std::mutex> hold(lock_);
      fault = camera_.faults.network;
    }
    Session session{*this, std::move(command), Link{}, false, 0, {}};
    if (!session.Init(++connectionNumber, fault)) continue;
    {
      std::lock_guard<std::mutex> hold(lock_);
      session.eventsSeen = camera_.eventsRaised();  // events from now on
    }
    ++connections_;
    session.Run();
  }
}

}  // namespace camsim
