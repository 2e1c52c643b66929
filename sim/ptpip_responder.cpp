// The responder's side of connecting: every accepted connection is greeted on a thread of
// its own, and its first packet says what it is. An Init Command Request makes a host:
// its Ack carries a fresh connection number, and the command connection waits (at most
// kPairMs) for the Init Event Request that carries the same number on a second
// connection; the pair is then served as one Host on the same thread. An Init Event
// Request with a number no host waits for gets Init Fail; anything else is closed.
#include "ptpip_responder.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>
#include <system_error>

#include "ptpip_host.h"
#include "ptpip_packet.h"
#include "wire.h"

namespace camsim {
namespace {

using namespace ptpip;

constexpr uint32_t kVersion = 0x00010000;
constexpr uint8_t kGuid[16] = {0x63, 0x61, 0x6D, 0x73, 0x69, 0x6D, 0x2D, 0x72,
                               0x65, 0x73, 0x70, 0x6F, 0x6E, 0x64, 0x65, 0x72};
constexpr int kSlice = 50;  // ms between the acceptor's looks at the stop switch

// GUID, friendly name up to its NUL, version.
bool IsInitCommand(const std::vector<uint8_t>& payload) {
  size_t at = 16;
  while (at + 2 <= payload.size() && Le(&payload[at], 2) != 0) at += 2;
  return at + 2 + 4 == payload.size();
}

// Connection number, GUID, name, version. Reserved whole at once: without it GCC 12 at
// -O3 takes the GUID's insert after the first growth for an overflow (a false alarm).
std::vector<uint8_t> InitCommandAck(uint32_t number) {
  std::vector<uint8_t> ack;
  ack.reserve(4 + sizeof kGuid + 2 * sizeof "camsim" + 4);
  PutLe(ack, number, 4);
  ack.insert(ack.end(), std::begin(kGuid), std::end(kGuid));
  PutText(ack, "camsim");
  PutLe(ack, kVersion, 4);
  return ack;
}

}  // namespace

// A count of the responder's (and a waiting host's listing) given back when it ends.
class Responder::Hold {
 public:
  Hold(Responder& r, size_t& count, uint32_t number = 0) : r_(r), count_(count), number_(number) {}
  ~Hold() {
    std::lock_guard<std::mutex> hold(r_.mutex_);
    Unlist(r_.waiting_, number_);
    --count_;
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  // Takes the host waiting with `number` off the list (the caller holds the mutex).
  static void Unlist(std::vector<Waiting>& waiting, uint32_t number) {
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [number](const Waiting& w) { return w.number == number; }),
                  waiting.end());
  }

 private:
  Responder& r_;
  size_t& count_;
  uint32_t number_;
};

bool Responder::Start(const std::string& address, uint16_t port, std::string& error, int* code) {
  if (!Link::Listen(address, port, listening_, port_, error, code)) return false;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Responder::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  paired_.notify_all();
  if (thread_.joinable()) thread_.join();  // the acceptor waits for every host first
  listening_.Close();
}

void Responder::Run() {
  while (!stop_) {
    ReapWorkers(false);
    Link link;
    if (!listening_.Accept(link, kSlice)) continue;
    bool room;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      room = greeting_ < kMaxGreeting;
      if (room) ++greeting_;
    }
    if (!room) continue;  // too many have not spoken yet: this one is closed
    if (!StartWorker(std::move(link))) {
      std::lock_guard<std::mutex> hold(mutex_);
      --greeting_;
    }
  }
  ReapWorkers(true);
}

bool Responder::StartWorker(Link link) {
  try {
    Worker& worker = workers_.emplace_back();
    try {
      worker.thread = std::thread(
          [this, &worker](Link greeted) {
            try {
              Greet(std::move(greeted));
            } catch (const std::bad_alloc&) {  // the connections close, the counts are given back
            }
            worker.done = true;
          },
          std::move(link));
    } catch (...) {
      workers_.pop_back();
      throw;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::system_error&) {  // no thread to be had: the connection is closed
    return false;
  }
}

void Responder::ReapWorkers(bool all) {
  for (auto w = workers_.begin(); w != workers_.end();) {
    if (all || w->done) {
      w->thread.join();
      w = workers_.erase(w);
    } else {
      ++w;
    }
  }
}

void Responder::Greet(Link link) {
  Packet first;
  {
    Hold greeting(*this, greeting_);
    if (!ReadPacket(link, stop_, kPacketMs, first)) return;
  }
  if (first.type == kInitCommandRequest) {
    ServeHost(std::move(link), first);
  } else if (first.type == kInitEventRequest) {
    PairEvent(std::move(link), first);
  }  // anything else is closed unanswered
}

void Responder::ServeHost(Link command, const Packet& request) {
  if (!IsInitCommand(request.payload)) {
    SendInitFail(command, kFailRejected);
    return;
  }
  NetworkFault fault;
  {
    std::lock_guard<std::mutex> hold(lock_);
    fault = camera_.faults.network;
  }
  if (fault == NetworkFault::kInitFail) {
    SendInitFail(command, kFailBusy);
    return;
  }
  Link event;  // filled by PairEvent
  uint32_t number = 0;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (hosts_ < kMaxHosts && waiting_.size() < kMaxWaiting) {
      if (++lastNumber_ == 0) ++lastNumber_;  // never 0
      number = lastNumber_;
      waiting_.push_back({number, &event});
      ++hosts_;
    }
  }
  if (number == 0) {
    SendInitFail(command, kFailBusy);
    return;
  }
  Hold host(*this, hosts_, number);
  if (!SendPacket(command, kInitCommandAck, InitCommandAck(number))) return;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    paired_.wait_for(hold, std::chrono::milliseconds(kPairMs), [&] { return event.open() || stop_; });
    Hold::Unlist(waiting_, number);  // no one pairs with it after this
  }
  if (!event.open() || stop_ || !SendPacket(event, kInitEventAck)) return;
  ++connections_;
  Host({camera_, lock_, stop_, probeResponses_}, std::move(command), std::move(event)).Serve();
}

void Responder::PairEvent(Link event, const Packet& request) {
  if (request.payload.size() == 4) {
    const uint32_t number = Le(request.payload.data(), 4);
    std::lock_guard<std::mutex> hold(mutex_);
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                      [number](const Waiting& w) { return w.number == number; });
    if (waiting != waiting_.end()) {
      *waiting->event = std::move(event);
      waiting_.erase(waiting);
      paired_.notify_all();
      return;
    }
  }
  SendInitFail(event, kFailRejected);  // no host waits for it
}

}  // namespace camsim
