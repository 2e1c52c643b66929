// Downloads through the standard operations (camptp) over PTP/IP on loopback, beside a
// baseline in the same run: plain loopback TCP moving the same bytes in the same chunks
// (a 16-byte request, a 12-byte header and the chunk, which the server makes from the
// object's handle and offset exactly as the simulated camera does), into the same kind
// of sink. The download asks GetObjectInfo once and GetPartialObject per chunk, through
// the escape, the PTP session and PTP/IP's packets; the baseline does the least any
// transport must. Chunk sizes from 64 KiB to 4 MiB; after the runs, a table of each
// chunk size's throughput and its ratio to the baseline (the target is 0.8 or more).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "camptp.h"
#include "camptpip.h"
#include "ptpip_responder.h"
#include "sim_camera.h"

namespace {

constexpr uint32_t kHandle = 100;
constexpr uint64_t kObjectBytes = 32ull << 20;
constexpr uint32_t kChunks[] = {64u << 10, 256u << 10, 1u << 20, 4u << 20};
constexpr uint32_t kHeader = 30;

// The sink both sides use: every 8th byte summed, so that every chunk is touched.
uint64_t Touch(const uint8_t* bytes, uint32_t size) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < size; i += 8) sum += bytes[i];
  return sum;
}
int Sink(void* context, const uint8_t* bytes, uint32_t size) {
  *static_cast<uint64_t*>(context) += Touch(bytes, size);
  return 0;
}

int Socket() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return s;
}
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}
bool ReadAll(int s, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t got = recv(s, p, n, 0);
    if (got <= 0) return false;
    p += got, n -= static_cast<size_t>(got);
  }
  return true;
}
bool WriteAll(int s, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t sent = send(s, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent, n -= static_cast<size_t>(sent);
  }
  return true;
}

// The baseline's server: one connection; each request (offset u64, size u32, 4 spare)
// answered with a 12-byte header and the object's bytes, made afresh.
class PlainServer {
 public:
  PlainServer() {
    listening_ = Socket();
    sockaddr_in a = Loopback(0);
    socklen_t size = sizeof a;
    if (bind(listening_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listening_, 1) != 0 ||
        getsockname(listening_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~PlainServer() {
    shutdown(listening_, SHUT_RDWR);
    thread_.join();
    close(listening_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run() {
    const int s = accept(listening_, nullptr, nullptr);
    if (s < 0) return;
    uint8_t request[16];
    std::vector<uint8_t> answer;
    while (ReadAll(s, request, sizeof request)) {
      uint64_t offset;
      uint32_t size;
      std::memcpy(&offset, request, 8);
      std::memcpy(&size, request + 8, 4);
      answer.assign(12, 0);
      std::memcpy(answer.data(), &size, 4);
      camsim::AppendObjectBytes(kHandle, offset, size, answer);
      if (!WriteAll(s, answer.data(), answer.size())) break;
    }
    close(s);
  }
  int listening_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

void Plain(benchmark::State& state, uint32_t chunk) {
  PlainServer server;
  const int s = Socket();
  const sockaddr_in a = Loopback(server.port());
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("cannot connect");
    close(s);
    return;
  }
  std::vector<uint8_t> buffer(12 + chunk);
  uint64_t sum = 0;
  for (auto _ : state) {
    for (uint64_t offset = 0; offset < kObjectBytes; offset += chunk) {
      uint8_t request[16] = {};
      const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(chunk, kObjectBytes - offset));
      std::memcpy(request, &offset, 8);
      std::memcpy(request + 8, &size, 4);
      if (!WriteAll(s, request, sizeof request) || !ReadAll(s, buffer.data(), 12 + size)) {
        state.SkipWithError("the plain connection failed");
        break;
      }
      sum += Touch(buffer.data() + 12, size);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectBytes));
  close(s);
}

void Download(benchmark::State& state, uint32_t chunk) {
  camsim::SimCamera camera;
  camera.state.files.push_back({"MOV", 0, kObjectBytes, "BENCH.MOV", "", kHandle, ""});
  std::mutex lock;
  camsim::Responder responder(camera, lock);
  std::string error;
  CamPtpIp* transport = nullptr;
  if (!responder.Start("127.0.0.1", 0, error) ||
      camptpip_connect(("127.0.0.1:" + std::to_string(responder.port())).c_str(), 0, &transport) != S_OK) {
    state.SkipWithError("cannot serve or connect");
    return;
  }
  std::vector<uint8_t> shortCommand(CAM_SHORT_COMMAND_MIN_SIZE), shortResponse(CAM_SHORT_RESPONSE_MIN_SIZE),
      longCommand(CAM_LONG_COMMAND_MIN_SIZE), longResponse(kHeader + chunk);
  CamSession session;
  CamSessionInit(&session, camptpip_device(transport), shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE,
                 shortResponse.data(), CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(),
                 CAM_LONG_COMMAND_MIN_SIZE, longResponse.data(), kHeader + chunk);
  uint64_t sum = 0;
  for (auto _ : state) {
    if (camptp_download(&session, kHandle, 0, Sink, nullptr, &sum) != S_OK) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectBytes));
  camptpip_close(transport);
}

std::string Name(const char* side, uint32_t chunk) {
  return std::string("download 32 MiB/") + side + "/chunk " + std::to_string(chunk >> 10) + " KiB";
}

// Keeps each run's fastest wall-clock time per iteration, for the table.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> fastest;  // seconds per download
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool fastestOfRepetitions = run.run_type == Run::RT_Aggregate && run.aggregate_name == "fastest";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !fastestOfRepetitions)) continue;
      const double seconds = run.GetAdjustedRealTime() / 1e9;  // reported in ns
      const std::string name = run.run_name.function_name;
      if (!fastest.count(name) || seconds < fastest[name]) fastest[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (uint32_t chunk : kChunks) {
    for (auto* b : {benchmark::RegisterBenchmark(Name("plain TCP", chunk).c_str(), Plain, chunk),
                    benchmark::RegisterBenchmark(Name("camptp over PTP-IP", chunk).c_str(), Download, chunk)})
      b->UseRealTime()->ComputeStatistics("fastest", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-12s %14s %14s %10s\n", "chunk", "plain MB/s", "camptp MB/s", "ratio");
  for (uint32_t chunk : kChunks) {
    const auto plain = reporter.fastest.find(Name("plain TCP", chunk));
    const auto ptp = reporter.fastest.find(Name("camptp over PTP-IP", chunk));
    if (plain == reporter.fastest.end() || ptp == reporter.fastest.end()) continue;
    std::printf("%-12s %14.0f %14.0f %9.2fx\n", (std::to_string(chunk >> 10) + " KiB").c_str(),
                kObjectBytes / plain->second / 1e6, kObjectBytes / ptp->second / 1e6,
                plain->second / ptp->second);
  }
  benchmark::Shutdown();
  return 0;
}
