// The camera's containers: a command (and a write's data) read from bulk-out, answered
// once the host asks for bulk-in (or its data arrive), and sent as whole packets, each
// container a transfer of its own ending in a short or zero-length packet.
#include "usb_camera.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "session_operations.h"
#include "wire.h"

namespace camsim {
namespace {

enum : uint16_t { kCommand = 1, kData = 2, kResponse = 3, kEvent = 4 };
// Length (4), type (2), code (2) and transaction ID (4), so the parameters or data start at byte
// 12.
constexpr uint32_t kHeader = 12;
constexpr uint32_t kMaxDataOut = 1 << 20;  // the largest write the camera takes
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

// Collects packets in pending_ until the length in the header is reached, then hands the container
// on. Framing errors are counted in hostErrors and drop what was collected, so the next packet
// starts a new container.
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
  // Bytes beyond the announced length are refused too, since a transfer carries just one
  // container.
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
  // A container that fills its last packet has no short packet to end it, so a zero-length one
  // must come next.
  expectZlp_ = length % kBulkPacket == 0;
  Container(container);
}

UsbCamera::UsbCamera(CamSim& sim) : sim_(sim) {
  std::lock_guard<std::mutex> hold(sim_.lock);
  eventsSeen_ = sim_.camera.eventsRaised();
}

// Inside the class this name hides the free function that builds containers, which is why the
// calls to that one are written camsim::Container.
void UsbCamera::Container(const std::vector<uint8_t>& c) {
  const uint32_t length = static_cast<uint32_t>(c.size());
  const uint16_t type = static_cast<uint16_t>(Le(&c[4], 2));
  const uint16_t code = static_cast<uint16_t>(Le(&c[6], 2));
  const uint32_t id = Le(&c[8], 4);
  // Up to five parameters of 4 bytes: a 20-byte command carries (20 - 12) / 4 = 2. A second
  // command while one is waiting counts as a host error.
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

// A command alone does not show whether data will follow, so it waits in command_ until the host
// reads.
void UsbCamera::BulkInWanted() {
  if (command_) Answer();
}

void UsbCamera::Answer() {
  const Command command = std::move(*command_);
  // Moving from the optional leaves it engaged; without the reset the next read would run the
  // command again.
  command_.reset();
  const UsbFault f = fault;
  if (f == UsbFault::kNoAnswer) {
    // The command is dropped unexecuted, and DeviceStatus reports busy until DeviceReset;
    // CancelRequest leaves busy_ set.
    busy_ = true;
    return;
  }
  std::vector<uint8_t> readData;
  uint16_t code;
  uint32_t exchanges;
  std::vector<SimEvent> raised;
  {
    // The lock covers only the work on the shared simulator; the packets and events are queued
    // after its release.
    std::lock_guard<std::mutex> hold(sim_.lock);
    const std::optional<uint16_t> session = AnswerSessionOperation(command, open_, kEventCode, readData);
    code = session ? *session : sim_.camera.Respond(command, readData);
    exchanges = sim_.camera.exchanges;
    eventsSeen_ = sim_.camera.EventsAfter(eventsSeen_, raised);
  }
  // What the camera raised answering (ObjectAdded, CaptureComplete), on interrupt-in with
  // the transaction ID of the operation after which they go.
  for (const SimEvent& r : raised) {
    std::vector<uint8_t> e = camsim::Container(kHeader + 4 * r.numParams, kEvent, r.code, transactionId_);
    for (uint32_t i = 0; i < r.numParams; ++i) PutLe(e, r.params[i], 4);
    events_.push_back(std::move(e));
  }
  if (f == UsbFault::kEvents) {
    std::vector<uint8_t> e = camsim::Container(kHeader + 4, kEvent, kEventCode, transactionId_);
    PutLe(e, exchanges, 4);
    events_.push_back(std::move(e));
  }
  if (f == UsbFault::kStall) {
    // The operation has already run and its events are queued; only its data and response are
    // withheld.
    halted_ = refused_ = true;
    return;
  }
  // Data and response both carry the wrong ID, while the events keep the right one.
  const uint32_t id = f == UsbFault::kWrongTransaction ? transactionId_ + 1 : transactionId_;
  std::vector<uint8_t> response = camsim::Container(kHeader, kResponse, code, id);
  if (f == UsbFault::kShortContainer) response[0] += 4;  // announces a parameter it lacks
  if (!readData.empty()) {
    std::vector<uint8_t> data = camsim::Container(kHeader + static_cast<uint32_t>(readData.size()),
                                                  kData, command.opCode, id);
    data.insert(data.end(), readData.begin(), readData.end());
    // The response is never queued here. Data shorter than two packets is cut to nothing, so the
    // next read finds the device gone at once.
    if (f == UsbFault::kDeviceGone) return Queue(data, Gone(data.size())), void(gone_ = true);
    Queue(data, data.size());
  }
  if (f == UsbFault::kDeviceGone) return Queue(response, Gone(response.size())), void(gone_ = true);
  Queue(response, response.size());
}

void UsbCamera::Queue(const std::vector<uint8_t>& container, size_t cut) {
  for (size_t at = 0; at < cut; at += kBulkPacket)
    bulkIn_.emplace_back(container.begin() + at, container.begin() + std::min(cut, at + kBulkPacket));
  // A container cut short gets no zero-length packet, so its transfer stays visibly unfinished.
  if (cut == container.size() && cut % kBulkPacket == 0) bulkIn_.emplace_back();  // the ZLP
}

UsbCamera::Take UsbCamera::TakeBulkIn(uint8_t* into, size_t capacity, size_t& got, bool& overflow) {
  got = 0;
  overflow = false;
  if (halted_) return Take::kHalted;
  // Packets queued before the device went are still delivered first.
  if (bulkIn_.empty()) return gone_ ? Take::kGone : Take::kNothing;
  bool ended = false;
  while (!bulkIn_.empty() && !ended && got < capacity) {
    const std::vector<uint8_t>& packet = bulkIn_.front();
    // A packet is never split: one that does not fit stays queued, and got counts only the whole
    // packets before it.
    if (packet.size() > capacity - got) {
      overflow = true;
      break;
    }
    if (!packet.empty()) std::memcpy(into + got, packet.data(), packet.size());
    got += packet.size();
    ended = packet.size() < kBulkPacket;
    bulkIn_.pop_front();
  }
  // With room left and no short packet seen, the host would wait for more, which a device that is
  // gone cannot send.
  return !ended && got < capacity && gone_ ? Take::kGone : Take::kData;
}

std::optional<std::vector<uint8_t>> UsbCamera::TakeEvent() {
  // The flood never runs dry and leaves the events in events_ waiting behind it.
  if (eventFlood) {
    std::vector<uint8_t> e = camsim::Container(kHeader + 4, kEvent, kEventCode, transactionId_);
    PutLe(e, flooded_++, 4);
    return e;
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

// Also closes the session through open_, but queued events and gone_ stay as they are.
void UsbCamera::DeviceReset() {
  ++resets;
  command_.reset();
  bulkIn_.clear();
  pending_.clear();
  expectZlp_ = open_ = halted_ = busy_ = refused_ = false;
}

std::vector<uint8_t> UsbCamera::DeviceStatus() {
  ++statusRequests;
  // Busy takes precedence over a refusal, and the refusal is forgotten after one status request,
  // whichever code was reported.
  const uint16_t code = busy_ ? kDeviceBusy : refused_ ? kGeneralError : kOk;
  refused_ = false;
  std::vector<uint8_t> status;
  PutLe(status, 4, 2);  // wLength, then the code
  PutLe(status, code, 2);
  return status;
}

}  // namespace camsim
