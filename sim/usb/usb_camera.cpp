// The camera's containers: a command (and a write's data) read from bulk-out, answered
// once the host asks for bulk-in (or its data arrive), and sent as whole packets, each
// container a transfer of its own ending in a short or zero-length packet.
#include "sim/usb/usb_camera.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "sim/le.h"

namespace camsim {
namespace {

enum : uint16_t { kCommand = 1, kData = 2, kResponse = 3, kEvent = 4 };
constexpr uint32_t kHeader = 12;
constexpr uint32_t kNextPhaseRead = 3, kNextPhaseWrite = 4;

std::vector<uint8_t> Container(uint32_t length, uint16_t type, uint16_t code, uint32_t id) {
  std::vector<uint8_t> c;
  PutLe(c, length, 4);
  PutLe(c, type, 2);
  PutLe(c, code, 2);
  PutLe(c, id, 4);
  return c;
}

// Where a device that goes away in the middle of a container stops: after whole packets
// (a short one would end the transfer as if nothing had happened).
size_t Gone(size_t length) { return length / 2 - length / 2 % kBulkPacket; }

}  // namespace

void UsbCamera::BulkOut(const uint8_t* data, size_t n) {
  if (n == 0) {  // a zero-length packet ends a transfer
    if (!expectZlp_ && !pending_.empty()) ++hostErrors, pending_.clear();
    expectZlp_ = false;
    return;
  }
  if (expectZlp_) ++hostErrors;  // the container before did not end its transfer
  expectZlp_ = false;
  pending_.insert(pending_.end(), data, data + n);
  if (pending_.size() < kHeader) {
    if (n % kBulkPacket != 0) ++hostErrors, pending_.clear();
    return;
  }
  const uint32_t length = Le(pending_.data(), 4);
  if (length < kHeader || length > kHeader + kMaxDataOut || pending_.size() > length) {
    ++hostErrors;
    pending_.clear();
    return;
  }
  if (pending_.size() < length) {
    if (n % kBulkPacket != 0) ++hostErrors, pending_.clear();  // the transfer ended short
    return;
  }
  std::vector<uint8_t> container;
  container.swap(pending_);
  expectZlp_ = length % kBulkPacket == 0;
  Container(container);
}

UsbCamera::UsbCamera(CamSim& sim) : sim_(sim) {
  std::lock_guard<std::mutex> hold(sim_.lock);
  sim_.camera.Tick();  // the timer's events due before it was plugged in are not its
  eventsSeen_ = sim_.camera.eventsRaised();
}

void UsbCamera::Container(const std::vector<uint8_t>& c) {
  const uint32_t length = static_cast<uint32_t>(c.size());
  const uint16_t type = static_cast<uint16_t>(Le(&c[4], 2));
  const uint16_t code = static_cast<uint16_t>(Le(&c[6], 2));
  const uint32_t id = Le(&c[8], 4);
  if (type == kCommand && !command_ && length <= kHeader + 20 && (length - kHeader) % 4 == 0) {
    Command command;
    command.opCode = code;
    command.numParams = (length - kHeader) / 4;
    for (uint32_t i = 0; i < command.numParams; ++i) command.params[i] = Le(&c[kHeader + 4 * i], 4);
    command.nextPhase = kNextPhaseRead;
    command_ = std::move(command);
    transactionId_ = id;
    return;
  }
  if (type == kData && command_ && code == command_->opCode && id == transactionId_) {
    command_->data.assign(c.begin() + kHeader, c.end());
    command_->nextPhase = kNextPhaseWrite;
    return Answer();
  }
  ++hostErrors;
}

void UsbCamera::BulkInWanted() {
  if (command_) Answer();
}

void UsbCamera::Answer() {
  const Command command = std::move(*command_);
  command_.reset();
  const UsbFault f = fault;
  if (f == UsbFault::kNoAnswer) {
    busy_ = true;
    return;
  }
  std::vector<uint8_t> readData;
  std::optional<Contents> contents;
  uint16_t code;
  uint32_t exchanges;
  std::vector<SimEvent> raised;
  {
    std::lock_guard<std::mutex> hold(sim_.lock);
    code = session_.Answer(sim_.camera, command, readData, &contents);
    exchanges = sim_.camera.exchanges;
    eventsSeen_ = sim_.camera.EventsAfter(eventsSeen_, raised);
  }
  // What the camera raised answering (ObjectAdded, CaptureComplete), on interrupt-in with
  // the transaction ID of the operation after which they go.
  QueueEvents(raised, transactionId_);
  if (f == UsbFault::kEvents) {
    std::vector<uint8_t> e = camsim::Container(kHeader + 4, kEvent, kEventCode, transactionId_);
    PutLe(e, exchanges, 4);
    events_.push_back(std::move(e));
  }
  if (f == UsbFault::kStall) {
    halted_ = refused_ = true;
    return;
  }
  const uint32_t id = f == UsbFault::kWrongTransaction ? transactionId_ + 1 : transactionId_;
  const std::vector<uint32_t>& params = session_.responseParams();
  std::vector<uint8_t> response =
      camsim::Container(kHeader + 4 * static_cast<uint32_t>(params.size()), kResponse, code, id);
  for (uint32_t param : params) PutLe(response, param, 4);
  if (f == UsbFault::kShortContainer) response[0] += 4;  // announces a parameter it lacks
  const bool gone = f == UsbFault::kDeviceGone;
  const uint64_t contentBytes = contents ? contents->count : 0;
  if (!readData.empty() || contentBytes > 0) {
    Outgoing data;
    data.head = camsim::Container(kHeader + static_cast<uint32_t>(readData.size() + contentBytes), kData,
                                  command.opCode, id);
    data.head.insert(data.head.end(), readData.begin(), readData.end());
    if (contents) data.contents = *contents;
    Queue(std::move(data), gone);
    if (gone) return void(gone_ = true);
  }
  Outgoing last;
  last.head = std::move(response);
  Queue(std::move(last), gone);
  if (gone) gone_ = true;
}

// Queued whole, or (a device that goes away in the middle) to Gone(size).
void UsbCamera::Queue(Outgoing container, bool goneHalfway) {
  const uint64_t size = container.head.size() + container.contents.count;
  container.cut = goneHalfway ? Gone(size) : size;
  container.zlp = !goneHalfway && size % kBulkPacket == 0;
  if (container.cut > 0 || container.zlp) bulkIn_.push_back(std::move(container));
}

size_t UsbCamera::NextPacket(Outgoing& o, uint8_t* into) {
  if (o.sent == o.cut) return o.zlp = false, 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kBulkPacket, o.cut - o.sent));
  const size_t fromHead = o.sent < o.head.size() ? std::min(n, o.head.size() - static_cast<size_t>(o.sent)) : 0;
  if (fromHead) std::memcpy(into, o.head.data() + o.sent, fromHead);
  if (n > fromHead)
    CopyObjectBytes(o.contents.handle, o.contents.offset + (o.sent + fromHead - o.head.size()), into + fromHead,
                    n - fromHead);
  o.sent += n;
  return n;
}

UsbCamera::Take UsbCamera::TakeBulkIn(uint8_t* into, size_t capacity, size_t& got, bool& overflow) {
  got = 0;
  overflow = false;
  if (halted_) return Take::kHalted;
  if (bulkIn_.empty()) return gone_ ? Take::kGone : Take::kNothing;
  bool ended = false;
  while (!bulkIn_.empty() && !ended && got < capacity) {
    Outgoing& o = bulkIn_.front();
    const uint64_t size = o.sent < o.cut ? std::min<uint64_t>(kBulkPacket, o.cut - o.sent) : 0;
    if (size > capacity - got) {
      overflow = true;
      break;
    }
    got += NextPacket(o, into + got);
    ended = size < kBulkPacket;
    if (o.sent == o.cut && !o.zlp) bulkIn_.pop_front();
  }
  return !ended && got < capacity && gone_ ? Take::kGone : Take::kData;
}

void UsbCamera::QueueEvents(const std::vector<SimEvent>& raised, uint32_t transactionId) {
  for (const SimEvent& r : raised) {
    const uint32_t id = r.exchange != 0 ? transactionId : kNoTransaction;
    std::vector<uint8_t> e = camsim::Container(kHeader + 4 * r.numParams, kEvent, r.code, id);
    for (uint32_t i = 0; i < r.numParams; ++i) PutLe(e, r.params[i], 4);
    events_.push_back(std::move(e));
  }
}

std::optional<std::vector<uint8_t>> UsbCamera::TakeEvent() {
  if (eventFlood) {
    std::vector<uint8_t> e = camsim::Container(kHeader + 4, kEvent, kEventCode, transactionId_);
    PutLe(e, 0, 4);
    return e;
  }
  if (events_.empty()) {  // what was raised meanwhile (another host's capture, the timer)
    std::vector<SimEvent> raised;
    {
      std::lock_guard<std::mutex> hold(sim_.lock);
      sim_.camera.Tick();
      eventsSeen_ = sim_.camera.EventsAfter(eventsSeen_, raised);
    }
    QueueEvents(raised, kNoTransaction);
  }
  if (events_.empty()) return std::nullopt;
  std::vector<uint8_t> e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void UsbCamera::CancelRequest(uint32_t) {
  ++cancels;
  command_.reset();
  bulkIn_.clear();
}

void UsbCamera::DeviceReset() {
  ++resets;
  command_.reset();
  bulkIn_.clear();
  pending_.clear();
  session_.End();
  expectZlp_ = halted_ = busy_ = refused_ = false;
}

std::vector<uint8_t> UsbCamera::DeviceStatus() {
  ++statusRequests;
  const uint16_t code = busy_ ? kDeviceBusy : refused_ ? kGeneralError : kOk;
  refused_ = false;
  std::vector<uint8_t> status;
  PutLe(status, 4, 2);  // wLength, then the code
  PutLe(status, code, 2);
  return status;
}

}  // namespace camsim
