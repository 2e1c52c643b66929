// The USB transport's own cost: a 1 MiB read (the data container, then the response)
// through the transports' PTP session and the container framing, over pipes in memory
// that hand out the camera's bytes by plain copies as a host controller would, beside a
// floor that does only those container copies (the same transfers, the same memcpy, no
// session, no framing). Timings under umockdev mean nothing (its device node is a plain
// file and libusb spins on it), so the cost is measured here without it: in time (Google
// Benchmark) and, with --instructions-of SIDE, as the instructions one read takes, which
// scripts/bench.sh counts under callgrind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/spread_reporter.h"
#include "testing/scripted_pipes.h"
#include "usb/container_framing.h"

namespace {

constexpr uint32_t kOneMiB = 1u << 20;
constexpr uint16_t kRead = 0x9033;

// The camera's answer to one read, as transfers: its data container and its response.
struct Stream {
  std::vector<uint8_t> data = camusb_test::Container(2, kRead, 1, std::vector<uint8_t>(kOneMiB, 0x5A));
  std::vector<uint8_t> response = camusb_test::Container(3, 0x2001, 1);
};
const Stream& Answer() {
  static const Stream stream;
  return stream;
}

// Pipes that hand out the same answer on every read: a transfer is as many bytes of the
// current container as fit (it ends at the container's end, a short packet).
class MemoryPipes final : public camusb::Pipes {
 public:
  camtransport::Deadline Now() override { return camtransport::Deadline{}; }
  size_t packetSize() const override { return 512; }
  HRESULT Write(const uint8_t*, size_t, camtransport::Deadline) override { return S_OK; }
  HRESULT Read(uint8_t* into, size_t capacity, size_t& got, camtransport::Deadline) override {
    got = Next(into, capacity);
    return S_OK;
  }
  HRESULT AwaitInterrupts(camusb::Interrupts&, camtransport::Deadline) override { return S_FALSE; }
  HRESULT ClearHalts(camtransport::Deadline) override { return S_OK; }
  HRESULT GetDeviceStatus(uint16_t& code, camtransport::Deadline) override { return code = 0x2001, S_OK; }
  HRESULT CancelRequest(uint32_t, camtransport::Deadline) override { return S_OK; }
  HRESULT DeviceReset(camtransport::Deadline) override { return S_OK; }

  // The copy both sides make: the next transfer of the answer into `into`.
  size_t Next(uint8_t* into, size_t capacity) {
    const std::vector<uint8_t>& c = container_ == 0 ? Answer().data : Answer().response;
    const size_t n = std::min(capacity, c.size() - at_);
    std::memcpy(into, c.data() + at_, n);
    at_ += n;
    if (at_ == c.size()) at_ = 0, container_ ^= 1;
    return n;
  }

 private:
  int container_ = 0;
  size_t at_ = 0;
};

// The transport's side: the framing's Send and Receive of one read, as the session calls
// them (transaction 1 every time, as the answer carries it).
class Transport {
 public:
  Transport() : framing_(pipes_) {}
  // One read through the framing's Receive, as the session calls it.
  bool Read(std::vector<uint8_t>& out) {
    camtransport::Request request;
    request.code = kRead;
    request.transactionId = 1;
    camtransport::Answer answer;
    answer.buffer = out.data();
    answer.dataInCapacity = out.size() - CAM_RESPONSE_HEADER_SIZE;
    struct : camtransport::EventSink {
      void Push(const CamEvent&) override {}
    } events;
    return framing_.Send(request, {}) == S_OK &&
           framing_.Receive(request, answer, events, camtransport::Deadline::max()) == S_OK &&
           answer.dataInBytes == kOneMiB;
  }
  MemoryPipes& pipes() { return pipes_; }

 private:
  MemoryPipes pipes_;
  camusb::ContainerFraming framing_;
};

// The floor: the same transfers into the same buffer, nothing else. The data container's
// first transfer lands on the buffer 12 bytes before its data (as the framing places it).
bool FloorRead(MemoryPipes& pipes, std::vector<uint8_t>& out, std::vector<uint8_t>& scratch) {
  uint8_t* head = out.data() + CAM_RESPONSE_HEADER_SIZE - camusb::kContainerHeader;
  const size_t room = out.size() - CAM_RESPONSE_HEADER_SIZE + camusb::kContainerHeader;
  size_t got = 0, total = 0;
  do total += got = pipes.Next(head + total, room - total - (room - total) % 512);
  while (total < Answer().data.size() && got > 0);
  return pipes.Next(scratch.data(), scratch.size()) == Answer().response.size();
}

std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> out(CAM_RESPONSE_HEADER_SIZE + kOneMiB + 512, 0);
  return out;
}

// The measured sides, kept out of line so that callgrind can count each by name.
__attribute__((noinline)) bool MeasuredTransportRead(Transport& t) { return t.Read(Buffer()); }
__attribute__((noinline)) bool MeasuredFloorRead(MemoryPipes& p, std::vector<uint8_t>& scratch) {
  return FloorRead(p, Buffer(), scratch);
}

void TransportCase(benchmark::State& state) {
  Transport t;
  for (auto _ : state)
    if (!MeasuredTransportRead(t)) return state.SkipWithError("the read failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOneMiB);
}

void FloorCase(benchmark::State& state) {
  MemoryPipes pipes;
  std::vector<uint8_t> scratch(16 * 1024);
  for (auto _ : state)
    if (!MeasuredFloorRead(pipes, scratch)) return state.SkipWithError("the floor failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOneMiB);
}

}  // namespace

// camsdk_bench_usb [--counted=FLOOR,TRANSPORT] [benchmark flags]: both cases, then their
// row (with the instructions per read callgrind counted, when given);
// camsdk_bench_usb --instructions-of transport|floor N: only N reads of that side (for
// callgrind, which counts the Measured... function's instructions).
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--instructions-of") {
    const int n = std::atoi(argv[3]);
    Transport t;
    MemoryPipes pipes;
    std::vector<uint8_t> scratch(16 * 1024);
    const bool transport = std::string(argv[2]) == "transport";
    for (int i = 0; i < n; ++i)
      if (!(transport ? MeasuredTransportRead(t) : MeasuredFloorRead(pipes, scratch))) return 1;
    return 0;
  }
  camsdk_bench::Counted counts(argc, argv);  // the floor's, the transport's
  const double floorCount = counts.first, transportCount = counts.second;
  int n = static_cast<int>(counts.args.size());
  const char* kFloor = "usb/1 MiB read/container copies only";
  const char* kTransport = "usb/1 MiB read/transport";
  for (auto* b : {benchmark::RegisterBenchmark(kFloor, FloorCase),
                  benchmark::RegisterBenchmark(kTransport, TransportCase)})
    camsdk_bench::WithSpread(b);
  benchmark::Initialize(&n, counts.args.data());
  camsdk_bench::SpreadReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& floor = reporter.wall[kFloor];
  const auto& transport = reporter.wall[kTransport];
  std::printf("\n| case | instructions per read | ns per read | baseline | baseline instructions | "
              "baseline ns | ratio (instructions) | ratio (time) |\n"
              "|---|---:|---:|---|---:|---:|---:|---:|\n");
  const bool counted = counts.has();
  const auto count = [counted](double v) { return counted ? std::to_string(static_cast<long>(v)) : std::string(); };
  std::printf("| 1 MiB read through the framing | %s | %s | the container copies alone | %s | %s | "
              "%s | %.2f |\n",
              count(transportCount).c_str(), transport.Text().c_str(), count(floorCount).c_str(),
              floor.Text().c_str(), counted ? std::to_string(transportCount / floorCount).substr(0, 6).c_str() : "",
              floor.has() ? transport.median / floor.median : 0.0);
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}
