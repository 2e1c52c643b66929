// The responder's part of the C interface (camsim.h): a CamSimServer is a Responder
// serving one CamSim.
#include <new>
#include <string>
#include <system_error>

#include "camsim_object.h"
#include "camsim_server.h"
#include "ptpip_responder.h"

struct CamSimServer {
  explicit CamSimServer(CamSim& sim) : responder(sim.camera, sim.lock) {}
  camsim::Responder responder;
};

extern "C" {

CamSimServer* camsim_listen(CamSim* camera, const char* address, uint16_t port) {
  if (!camera || !address) return nullptr;
  try {
    auto* server = new CamSimServer(*camera);
    std::string error;
    if (!server->responder.Start(address, port, error)) {
      delete server;
      return nullptr;
    }
    return server;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::system_error&) {  // no thread to be had
    return nullptr;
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
