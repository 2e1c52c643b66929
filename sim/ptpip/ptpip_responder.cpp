// The responder's side of connecting, on one thread that waits on the listening socket
// and on every connection still greeting: each accepted connection's first packet says
// what it is. An Init Command Request makes a waiting host: its Ack carries a fresh
// connection number, and it waits (at most kPairMs) for the Init Event Request that
// carries the same number on a second connection. The pair is then handed to a worker
// thread, which serves it as one Host. An Init Event Request with a number no host waits
// for gets Init Fail; anything else is closed.
#include "sim/ptpip/ptpip_responder.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>
#include <system_error>

#include "sim/le.h"
#include "sim/ptpip/ptpip_host.h"
#include "sim/ptpip/ptpip_packet.h"

namespace camsim {
namespace {

using namespace ptpip;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kVersion = 0x00010000;
constexpr uint8_t kGuid[16] = {0x63, 0x61, 0x6D, 0x73, 0x69, 0x6D, 0x2D, 0x72,
                               0x65, 0x73, 0x70, 0x6F, 0x6E, 0x64, 0x65, 0x72};
constexpr int kSlice = 50;  // ms between the acceptor's looks at the stop switch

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

Clock::time_point In(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

}  // namespace

struct Responder::Greeting {  // accepted; its first packet not yet whole
  Link link;
  Clock::time_point deadline;
  std::vector<uint8_t> bytes;  // the packet so far
  size_t have = 0;
};

struct Responder::Waiting {  // acknowledged; its event connection not yet come
  uint32_t number;
  Link command;
  Clock::time_point deadline;
};

// The acceptor's connections and its steps.
class Responder::Connecting {
 public:
  explicit Connecting(Responder& r) : r_(r) {}

  // One wait (at most kSlice) and what it brings; those past their time are closed.
  void Pass() {
    std::vector<Link*> links = {&r_.listening_};
    for (Greeting& g : greeting_) links.push_back(&g.link);
    bool ready[1 + kMaxGreeting];
    Link::WaitAny(links.data(), links.size(), kSlice, ready);
    const Clock::time_point now = Clock::now();
    for (size_t i = greeting_.size(); i-- > 0;)
      if (now >= greeting_[i].deadline || (ready[1 + i] && !Receive(greeting_[i])))
        greeting_.erase(greeting_.begin() + static_cast<std::ptrdiff_t>(i));
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [now](const Waiting& w) { return now >= w.deadline; }),
                   waiting_.end());
    if (ready[0]) Accept();
  }

 private:
  void Accept() {
    Link link;
    if (!r_.listening_.Accept(link, 0) || greeting_.size() >= kMaxGreeting) return;  // closed
    greeting_.push_back({std::move(link), In(kPacketMs), {}, 0});
  }

  // Reads what has come of a greeting's first packet, and acts on it once it is whole.
  // False when the greeting is over.
  bool Receive(Greeting& g) {
    const size_t want = g.have < 8 ? 8 : Le(g.bytes.data(), 4);
    g.bytes.resize(want);
    const long got = g.link.ReceiveSome(&g.bytes[g.have], want - g.have);
    if (got <= 0) return false;
    g.have += static_cast<size_t>(got);
    if (g.have < 8) return true;
    const uint32_t length = Le(g.bytes.data(), 4);
    if (!LengthFits(length)) return false;
    if (g.have < length) return true;
    const uint32_t type = Le(&g.bytes[4], 4);
    const std::vector<uint8_t> payload(g.bytes.begin() + 8, g.bytes.end());
    if (type == kInitCommandRequest) InitCommand(std::move(g.link), payload);
    if (type == kInitEventRequest) InitEvent(std::move(g.link), payload);
    return false;  // anything else is closed unanswered
  }

  void InitCommand(Link command, const std::vector<uint8_t>& payload) {
    if (!IsInitCommand(payload)) {
      SendInitFail(command, kFailRejected);
      return;
    }
    NetworkFault fault;
    {
      std::lock_guard<std::mutex> hold(r_.lock_);
      fault = r_.camera_.faults.network;
    }
    size_t served;
    {
      std::lock_guard<std::mutex> hold(r_.mutex_);
      served = r_.served_;
    }
    if (fault == NetworkFault::kInitFail || served + waiting_.size() >= kMaxHosts ||
        waiting_.size() >= kMaxWaiting) {
      SendInitFail(command, kFailBusy);
      return;
    }
    if (++lastNumber_ == 0) ++lastNumber_;  // never 0
    if (SendPacket(command, kInitCommandAck, InitCommandAck(lastNumber_)))
      waiting_.push_back({lastNumber_, std::move(command), In(kPairMs)});
  }

  void InitEvent(Link event, const std::vector<uint8_t>& payload) {
    const uint32_t number = InitEventNumber(payload);
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                      [number](const Waiting& w) { return w.number == number; });
    if (waiting == waiting_.end()) {  // no host waits for it (and none has number 0)
      SendInitFail(event, kFailRejected);
      return;
    }
    Pair pair{std::move(waiting->command), std::move(event)};
    waiting_.erase(waiting);
    ++r_.connections_;  // counted before the Ack: the initiator may ask as soon as it has it
    if (!SendPacket(pair.event, kInitEventAck)) {
      --r_.connections_;
      return;
    }
    r_.Hand(std::move(pair));
  }

  Responder& r_;
  std::vector<Greeting> greeting_;
  std::vector<Waiting> waiting_;
  uint32_t lastNumber_ = 0;
};

bool Responder::Start(const std::string& address, uint16_t port, std::string& error, int* code) {
  workers_.reserve(kMaxHosts);  // never more: Hand cannot fail for want of room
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
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  pairs_.clear();  // no thread is left to touch them
  served_ = idle_ = 0;
  listening_.Close();
}

void Responder::Run() {
  Connecting connecting(*this);
  while (!stop_) {
    try {
      connecting.Pass();
    } catch (const std::bad_alloc&) {  // the connection it was for is closed
    }
  }
}

// To an idle worker, or to a new one.
void Responder::Hand(Pair pair) {
  bool idle;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    pairs_.push_back(std::move(pair));
    ++served_;
    idle = idle_ >= pairs_.size();
  }
  if (idle) return work_.notify_one();
  try {
    workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {  // no thread to be had: a busy worker takes it later
    if (!workers_.empty()) return;
    std::lock_guard<std::mutex> hold(mutex_);
    pairs_.clear();  // none at all: closed
    served_ = 0;
  }
}

// Serves one pair after another, until the responder stops.
void Responder::Work() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    ++idle_;
    work_.wait(hold, [this] { return stop_ || !pairs_.empty(); });
    --idle_;
    if (stop_) return;
    Pair pair = std::move(pairs_.front());
    pairs_.pop_front();
    hold.unlock();
    try {
      Host({camera_, lock_, stop_, probeResponses_}, std::move(pair.command), std::move(pair.event)).Serve();
    } catch (const std::bad_alloc&) {  // its connections are closed
    }
    hold.lock();
    --served_;
  }
}

}  // namespace camsim
