// The simulated camera as a PTP/IP responder: it listens on a TCP port and serves several
// initiators at once, each on a thread of its own with its own PTP session, over the one
// camera's state (a camera with several clients). An initiator's two connections are
// paired by the connection number of its Init Command Ack. Each answers OpenSession and
// CloseSession itself and every other operation (GetDeviceInfo also outside a session)
// from the camera's own state, with its fault switches, plus the network faults of
// Faults::network; after each operation it sends the events the camera raised since the
// last on its event connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/camera/sim_camera.h"
#include "sim/camsim_server.h"
#include "sim/ptpip/ptpip_link.h"

namespace camsim {

class Responder {
 public:
  // Initiators served at once; one more is answered Init Fail, busy.
  static constexpr size_t kMaxHosts = CAMSIM_SERVER_MAX_HOSTS;
  // Of them, those whose event connection has not come yet; one more: Init Fail, busy.
  static constexpr size_t kMaxWaiting = kMaxHosts / 2;
  // How long an initiator's command connection waits for its event connection.
  static constexpr int kPairMs = 5000;
  // Accepted connections whose first packet has not come whole; one more is closed at
  // once. Each has kPacketMs (ptpip_packet.h) for it.
  static constexpr size_t kMaxGreeting = 16;

  // `lock` guards `camera`; the responder holds it while it answers a command.
  Responder(SimCamera& camera, std::mutex& lock) : camera_(camera), lock_(lock) {}
  ~Responder() { Stop(); }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Listens on `address` (numeric, IPv4 or IPv6) and `port` (0: any free one) and
  // starts serving on a thread of its own. False when it cannot, with the reason in
  // `error` and the system's error code (errno, or Winsock's) in `*code`.
  bool Start(const std::string& address, uint16_t port, std::string& error, int* code = nullptr);
  uint16_t port() const { return port_; }
  // Stops serving, closes every connection of every initiator, and waits for every
  // thread.
  void Stop();

  // Probe Responses the initiators sent (to the probes of NetworkFault::kProbe).
  uint32_t probeResponses() const { return probeResponses_; }
  // Initiators that completed both Inits.
  uint32_t connections() const { return connections_; }

 private:
  struct Greeting;
  struct Waiting;
  struct Pair {  // an initiator's two connections, both Inits done
    Link command, event;
  };
  class Connecting;

  void Run();
  void Hand(Pair pair);
  void Work();

  SimCamera& camera_;
  std::mutex& lock_;
  SocketsInUse sockets_;
  Link listening_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> probeResponses_{0}, connections_{0};
  std::thread thread_;               // the acceptor: greets, pairs, hands pairs on
  std::vector<std::thread> workers_;  // each serves one pair at a time; the acceptor's

  std::mutex mutex_;  // guards what follows
  std::condition_variable work_;
  std::deque<Pair> pairs_;  // handed on, not yet taken by a worker
  size_t idle_ = 0;         // workers waiting for a pair
  size_t served_ = 0;       // pairs handed on and not yet finished
};

}  // namespace camsim
