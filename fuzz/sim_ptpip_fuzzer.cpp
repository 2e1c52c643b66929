// The simulated camera's PTP/IP responder, fed what an initiator sends: the input is the
// first packet of a connection (the greeting checks: Init Command, Init Event) and then,
// once both Inits are done, every byte the initiator sends on its command connection
// (Operation Requests, a write's Start Data, Data and End Data, Probe Requests and
// Responses, anything else), which one initiator's Host reads and answers from a fresh
// camera until the bytes end. The connections are socket pairs: no network, and each
// answer is read and dropped on the initiator's side, so the responder never waits.
// Beyond "no crash": the camera answered at most one command per Operation Request sent.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/camera/sim_camera.h"
#include "sim/ptpip/ptpip_host.h"
#include "sim/ptpip/ptpip_packet.h"

namespace {

// Reads `fd` until the other side closes.
void Drain(int fd) {
  uint8_t sink[65536];
  while (read(fd, sink, sizeof sink) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMost = 64 * 1024;  // written before anything reads: within a socket's buffer
  if (size > kMost) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  camsim::ptpip::IsInitCommand(bytes);
  camsim::ptpip::InitEventNumber(bytes);
  if (size >= 4) camsim::ptpip::LengthFits(static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                                 uint32_t{data[3]} << 24));

  int command[2], event[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, command) != 0) return 0;
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, event) != 0) return close(command[0]), close(command[1]), 0;
  if (size > 0 && write(command[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  shutdown(command[1], SHUT_WR);  // the initiator has said everything

  camsim::SimCamera camera;
  for (camsim::SimFile& file : camera.state.files) file.value64 = 1000 + 17 * file.handle;  // small objects
  std::mutex lock;
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> probes{0};
  {
    std::thread answers(Drain, command[1]), events(Drain, event[1]);
    camsim::Host({camera, lock, stop, probes}, camsim::Link(command[0]), camsim::Link(event[0])).Serve();
    answers.join();  // the Host closed its ends: both see the end
    events.join();
  }
  close(command[1]);
  close(event[1]);
  size_t requests = 0;  // an upper bound: every 8 bytes could have begun one
  for (size_t at = 0; at + 8 <= size; ++at) requests += data[at + 4] == 6 && !data[at + 5] && !data[at + 6] && !data[at + 7];
  if (camera.exchanges > requests) std::abort();
  return 0;
}
