// camsim-server: the simulated camera as a PTP/IP responder, for hosts on this or
// another machine.
//
//   camsim-server [--listen ADDRESS:PORT]     (default 127.0.0.1:15740; port 0: any free)
//
// It prints "camsim-server: listening on ADDRESS port PORT" once it listens, and serves
// until it is stopped (SIGINT or SIGTERM; under Wine, when it is killed). When it cannot
// listen it prints "camsim-server: cannot listen on ADDRESS port PORT: <the system's
// reason>" and exits 1.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "camsim_server.h"
#include "system_reason.h"

namespace {

std::atomic<bool> stopping{false};
void OnSignal(int) { stopping = true; }

bool Split(const std::string& text, std::string& address, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  address = text.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
  if (value > 65535 || address.empty()) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address = "127.0.0.1";
  uint16_t port = 15740;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--listen" && i + 1 < argc) || arg.rfind("--listen=", 0) == 0) {
      const std::string value = arg == "--listen" ? argv[++i] : arg.substr(9);
      if (!Split(value, address, port)) {
        std::fprintf(stderr, "camsim-server: not ADDRESS:PORT: '%s'\n", value.c_str());
        return 2;
      }
    } else {
      std::printf("usage: camsim-server [--listen ADDRESS:PORT]\n\n"
                  "Serves the simulated camera over PTP/IP on ADDRESS (numeric, IPv4 or IPv6 in\n"
                  "brackets) and PORT (0: any free port; default 127.0.0.1:15740) until stopped\n"
                  "(Ctrl-C, SIGTERM). Prints the port it listens on.\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }
  CamSim* camera = camsim_create();
  if (!camera) {
    std::fprintf(stderr, "camsim-server: out of memory\n");
    return 1;
  }
  CamSimServer* server = camsim_listen(camera, address.c_str(), port);
  if (!server) {
    const std::string reason = camsim::SystemReason(camsim::LastSystemError());
    std::fprintf(stderr, "camsim-server: cannot listen on %s port %u: %s\n", address.c_str(), port,
                 reason.c_str());
    camsim_destroy(camera);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("camsim-server: listening on %s port %u\n", address.c_str(), camsim_server_port(server));
  std::fflush(stdout);
  while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  camsim_server_stop(server);
  camsim_destroy(camera);
  return 0;
}
