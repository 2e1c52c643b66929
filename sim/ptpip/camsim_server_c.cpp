// The responder's part of the C interface (camsim.h): a CamSimServer is a Responder
// serving one CamSim.
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "sim/camera/camsim_object.h"
#include "sim/camsim_server.h"
#include "sim/ptpip/ptpip_responder.h"
#include "sim/ptpip/system_reason.h"

struct CamSimServer {
  explicit CamSimServer(CamSim& sim) : responder(sim.camera, sim.lock) {}
  camsim::Responder responder;
};

namespace {

#if defined(_WIN32)
constexpr int kInvalidArgument = 10022;  // WSAEINVAL
constexpr int kNoMemory = ERROR_NOT_ENOUGH_MEMORY;
constexpr int kNoThread = ERROR_NOT_ENOUGH_MEMORY;
#else
constexpr int kInvalidArgument = EINVAL;
constexpr int kNoMemory = ENOMEM;
constexpr int kNoThread = EAGAIN;
#endif

// Null, with `code` as the thread's last error (camsim_server.h).
CamSimServer* Refused(int code) {
  camsim::SetLastSystemError(code);
  return nullptr;
}

}  // namespace

extern "C" {

CamSimServer* camsim_listen(CamSim* camera, const char* address, uint16_t port) {
  if (!camera || !address) return Refused(kInvalidArgument);
  try {
    auto server = std::make_unique<CamSimServer>(*camera);
    std::string error;
    int code = 0;
    if (!server->responder.Start(address, port, error, &code)) {
      server.reset();  // first: closing and Winsock's cleanup may set the last error too
      return Refused(code);
    }
    return server.release();
  } catch (const std::bad_alloc&) {
    return Refused(kNoMemory);
  } catch (const std::system_error&) {  // no thread to be had
    return Refused(kNoThread);
  }
}

uint16_t camsim_server_port(const CamSimServer* server) { return server ? server->responder.port() : 0; }

uint32_t camsim_server_probe_responses(const CamSimServer* server) {
  return server ? server->responder.probeResponses() : 0;
}

uint32_t camsim_server_connections(const CamSimServer* server) {
  return server ? server->responder.connections() : 0;
}

void camsim_server_stop(CamSimServer* server) { delete server; }

}  // extern "C"
