// camsim-server: the simulated camera as a PTP/IP responder, for hosts on this or
// another machine.
//
//   camsim-server [--listen ADDRESS:PORT] [--port-file FILE] [--advertise NAME]
//                 [capture flags]   (default 127.0.0.1:15740; port 0: any free)
//
// It prints "camsim-server: listening on ADDRESS:PORT" (an IPv6 address in brackets)
// once it listens, writes PORT and a newline to FILE (whole: written beside it, then
// renamed), announces itself as the PTP/IP camera NAME on the local link with --advertise
// (sim/ptpip/mdns_advertiser.h; a goodbye when it stops), and serves until it is stopped (SIGINT or SIGTERM; under Wine, when it is
// killed). When it cannot listen it prints "camsim-server: cannot listen on ADDRESS port
// PORT: <the system's reason>" and exits 1. The capture flags are camsim_capture_flags.h's.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "sim/camsim_capture_flags.h"
#include "sim/camsim_server.h"
#include "sim/ptpip/mdns_advertiser.h"
#include "sim/ptpip/system_reason.h"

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

// PORT and a newline in `file`, which appears whole or not at all.
bool WritePortFile(const std::string& file, uint16_t port) {
  const std::string part = file + ".part";
  std::FILE* out = std::fopen(part.c_str(), "w");
  if (!out) return false;
  const bool written = std::fprintf(out, "%u\n", port) > 0;
  if (std::fclose(out) != 0 || !written) return std::remove(part.c_str()), false;
  std::remove(file.c_str());  // Windows renames onto no existing file
  return std::rename(part.c_str(), file.c_str()) == 0;
}

int Usage(bool asked) {
  std::printf("usage: camsim-server [--listen ADDRESS:PORT] [--port-file FILE] [--advertise NAME]\n"
              "                     [capture flags]\n\n"
              "Serves the simulated camera over PTP/IP on ADDRESS (numeric, IPv4 or IPv6 in\n"
              "brackets) and PORT (0: any free port; default 127.0.0.1:15740) until stopped\n"
              "(Ctrl-C, SIGTERM). Prints \"listening on ADDRESS:PORT\" once it listens.\n"
              "  --port-file FILE             writes the port it listens on to FILE\n"
              "  --advertise NAME             announces the camera NAME under _ptp._tcp by\n"
              "                               multicast DNS (a goodbye when it stops)\n%s",
              camsim::kCaptureFlagsUsage);
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address = "127.0.0.1", portFile, advertise;
  bool advertising = false;
  uint16_t port = 15740;
  camsim::CaptureFlags capture;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const camsim::CaptureFlags::Read read = capture.Take(argc, argv, i);
    if (read == camsim::CaptureFlags::Read::kTaken) continue;
    if (read == camsim::CaptureFlags::Read::kBad) {
      std::fprintf(stderr, "camsim-server: %s: not a value it takes\n", arg.c_str());
      return 2;
    }
    if ((arg == "--listen" && i + 1 < argc) || arg.rfind("--listen=", 0) == 0) {
      const std::string value = arg == "--listen" ? argv[++i] : arg.substr(9);
      if (!Split(value, address, port)) {
        std::fprintf(stderr, "camsim-server: not ADDRESS:PORT: '%s'\n", value.c_str());
        return 2;
      }
    } else if (arg == "--port-file" && i + 1 < argc) {
      portFile = argv[++i];
    } else if (arg == "--advertise" && i + 1 < argc) {
      advertise = argv[++i];
      advertising = true;
    } else {
      return Usage(arg == "--help" || arg == "-h");
    }
  }
  CamSim* camera = camsim_create();
  if (!camera) {
    std::fprintf(stderr, "camsim-server: out of memory\n");
    return 1;
  }
  capture.Apply(camera);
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
  const uint16_t bound = camsim_server_port(server);
  if (!portFile.empty() && !WritePortFile(portFile, bound)) {
    std::fprintf(stderr, "camsim-server: cannot write the port to '%s'\n", portFile.c_str());
    camsim_server_stop(server);
    camsim_destroy(camera);
    return 1;
  }
  const bool v6 = address.find(':') != std::string::npos;
  std::printf("camsim-server: listening on %s%s%s:%u\n", v6 ? "[" : "", address.c_str(), v6 ? "]" : "", bound);
  std::unique_ptr<camsim::Advertiser> advertiser;
  if (advertising) {
    camsim::Advertiser::Service service{advertise, bound, {}};
    std::string error;
    if (camsim::Advertiser::AnnouncedAddress(address, service.address))
      advertiser = camsim::Advertiser::Start(service, error);
    if (!advertiser) {
      std::fprintf(stderr, "camsim-server: cannot advertise '%s': %s\n", advertise.c_str(),
                   error.empty() ? "the listen address is not numeric" : error.c_str());
      camsim_server_stop(server);
      camsim_destroy(camera);
      return 1;
    }
    std::printf("camsim-server: advertising '%s' under _ptp._tcp\n", advertise.c_str());
  }
  std::fflush(stdout);
  while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  advertiser.reset();  // the goodbye, while the camera still answers
  camsim_server_stop(server);
  camsim_destroy(camera);
  return 0;
}
