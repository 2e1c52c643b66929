// The simulated camera as a PTP/IP responder: it listens on a TCP port, takes one
// initiator at a time (Init Command and Init Event on two connections), answers
// OpenSession and CloseSession itself and every other operation (GetDeviceInfo also
// outside a session) from the camera's own state, with its fault switches, plus the
// network faults of Faults::network; after each operation it sends the events the camera
// raised since the last on the event connection. It has its own packet reader and writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "ptpip_link.h"
#include "sim_camera.h"

namespace camsim {

class Responder {
 public:
  // `lock` guards `camera`; the responder holds it while it answers a command.
  Responder(SimCamera& camera, std::mutex& lock) : camera_(camera), lock_(lock) {}
  ~Responder() { Stop(); }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Listens on `address` (numeric, IPv4 or IPv6) and `port` (0: any free one) and
  // starts serving on a thread of its own. False, with a reason, when it cannot.
  bool Start(const std::string& address, uint16_t port, std::string& error);
  uint16_t port() const { return port_; }
  // Stops serving, closes every connection, and waits for its thread.
  void Stop();

  // Probe Responses the initiator sent (to the probes of NetworkFault::kProbe).
  uint32_t probeResponses() const { return probeResponses_; }
  // Initiators that completed both Inits.
  uint32_t connections() const { return connections_; }

 private:
  struct Session;
  void Run();
  void Serve(Link command);

  SimCamera& camera_;
  std::mutex& lock_;
  SocketsInUse sockets_;
  Link listening_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> probeResponses_{0}, connections_{0};
  std::thread thread_;
};

}  // namespace camsim
