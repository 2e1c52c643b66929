// The fixture of the transport's tests: a simulated camera served over PTP/IP on
// 127.0.0.1 (any free port), and the SDK's operations as a table, each run on a session
// and reduced to what a host sees (its result, the records it filled, the lengths).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camptpip.h"
#include "camsim_server.h"
#include "tests/support/test_session.h"

namespace camsdk_ptpip_test {

using Camera = std::unique_ptr<CamSim, decltype(&camsim_destroy)>;
using Server = std::unique_ptr<CamSimServer, decltype(&camsim_server_stop)>;
using Transport = std::unique_ptr<CamPtpIp, decltype(&camptpip_close)>;

inline Camera NewCamera() { return Camera(camsim_create(), camsim_destroy); }

// What one call of the SDK gave a host.
struct Outcome {
  HRESULT hr = S_OK;
  std::vector<uint8_t> records;  // the caller's records afterwards, as bytes
  uint32_t commandLength = 0, responseLength = 0;
  bool operator==(const Outcome&) const = default;
};

struct Operation {
  const char* name;
  Outcome (*run)(CamSession& session);
};

// The ten operations, each with the same arguments every time.
const std::vector<Operation>& Operations();

// Everything the camera holds, as bytes (from its getters).
std::vector<uint8_t> CameraState(const CamSim* camera);

// The camera's faults every transport's end-to-end test runs its operations under.
struct CameraFault {
  const char* name;
  void (*apply)(CamSim* camera);
};
inline constexpr CameraFault kCameraFaults[] = {
    {"none", [](CamSim*) {}},
    {"refuse", [](CamSim* c) { camsim_fault_response_code(c, 0x2019); }},
    {"cut", [](CamSim* c) { camsim_fault_answer(c, CAMSIM_ANSWER_CUT); }},
    {"checksum", [](CamSim* c) { camsim_fault_answer(c, CAMSIM_ANSWER_BAD_CHECKSUM); }},
};

// One command straight through a device's Escape: its response code, the byte count,
// the transaction ID the answer names, and the data.
struct Raw {
  uint16_t code;
  uint32_t actual;
  uint32_t transactionId;
  std::vector<uint8_t> data;
};
HRESULT Call(void* device, uint16_t opCode, std::vector<uint32_t> params, uint32_t nextPhase,
             Raw& raw, uint32_t outSize = 4096);

// A camera, its responder on 127.0.0.1, and a transport connected to it.
struct Loopback {
  Camera camera = NewCamera();
  Server server{camsim_listen(camera.get(), "127.0.0.1", 0), camsim_server_stop};
  Transport transport{nullptr, camptpip_close};

  Loopback();
  std::string address() const { return "127.0.0.1:" + std::to_string(camsim_server_port(server.get())); }
  HRESULT Connect(uint32_t timeoutMs = 0);
};

}  // namespace camsdk_ptpip_test
