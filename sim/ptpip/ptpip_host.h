// One initiator the responder serves: its command and event connections, its own PTP
// session (open or not, the transaction IDs it sends), and its operations answered one at
// a time from the camera that every initiator shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/camera/ptp_session.h"
#include "sim/camera/sim_camera.h"
#include "sim/ptpip/ptpip_link.h"

namespace camsim {

class Host {
 public:
  // What every host shares: the camera and its lock, the responder's stop switch and its
  // count of Probe Responses.
  struct Shared {
    SimCamera& camera;
    std::mutex& lock;
    const std::atomic<bool>& stop;
    std::atomic<uint32_t>& probeResponses;
  };

  // Both Inits done: `command` and `event` are this initiator's pair. It is sent the
  // camera's events raised from now on.
  Host(const Shared& shared, Link command, Link event);

  // Answers until the initiator closes, breaks the protocol, a network fault ends the
  // connection, or the responder stops. Both connections are closed when it returns.
  void Serve();

 private:
  struct Operation;
  bool ServiceEvent();
  bool Probe(Link& link);
  bool ReadOperation(const std::vector<uint8_t>& request, Operation& op);
  bool SendAnswer(const Operation& op, uint16_t code, std::vector<uint8_t> readData,
                  const std::optional<Contents>& contents, NetworkFault fault);
  bool SendContents(const Contents& contents);
  bool SendEvents(uint32_t transactionId);
  bool Operate(const std::vector<uint8_t>& request);

  Shared s_;
  Link command_, event_;
  PtpSession session_;       // this initiator's, over the camera every initiator shares
  uint64_t eventsSeen_ = 0;  // the camera's events this initiator was sent
};

}  // namespace camsim
