// Downloads through the standard operations (camptp) over PTP/IP on loopback, beside a
// baseline in the same run: plain loopback TCP moving the same bytes in the same chunks
// (a 16-byte request, a 12-byte header and the chunk, which the server makes from the
// object's handle and offset exactly as the simulated camera does), into the same kind
// of sink. The download asks GetObjectInfo once and GetPartialObject per chunk, through
// the escape, the PTP session and PTP/IP's packets; the baseline does the least any
// transport must. Chunk sizes from 64 KiB to 4 MiB; after the runs, a table of each
// chunk size's throughput and its ratio to the baseline (the target is 0.8 or more).
// Then the dataset decoders: GetDeviceInfo through the library beside a naive floor that
// trusts the camera, and a property description of 32 texts.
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
#include "loopback_tcp.h"
#include "sim/camera/sim_camera.h"
#include "sim/ptpip/ptpip_responder.h"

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

using camsdk_bench_tcp::Connect;
using camsdk_bench_tcp::Listen;
using camsdk_bench_tcp::ReadAll;
using camsdk_bench_tcp::WriteAll;

// The baseline's server: one connection; each request (offset u64, size u32, 4 spare)
// answered with a 12-byte header and the object's bytes, made afresh.
class PlainServer {
 public:
  PlainServer() {
    listening_ = Listen(1, port_);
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
  const int s = Connect(server.port());
  if (s < 0) {
    state.SkipWithError("cannot connect");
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

// --- The dataset decoders ---------------------------------------------------------------
// GetDeviceInfo and GetDevicePropDesc through the library, over a device that answers at
// once with a fixed answer, beside a naive floor in the same run: the same escape, then a
// decoder that trusts the camera (no bound checked, one malloc'ed block laid out in one
// pass) for the same contents. The ratio is what the checks and the two passes cost.

struct Instant {
  const CamEscapeDeviceVtbl* table;
  std::vector<uint8_t> answer;  // the response header and the read data
  static HRESULT Escape(CamEscapeDevice* self, uint32_t, uint8_t*, uint32_t, uint8_t* out, uint32_t outSize,
                        uint32_t* actual) {
    const auto& answer = reinterpret_cast<Instant*>(self)->answer;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(answer.size(), outSize));
    std::memcpy(out, answer.data(), n);
    *actual = n;
    return S_OK;
  }
  static HRESULT NoInterface(CamEscapeDevice*, const void*, void**) { return E_NOINTERFACE; }
  static uint32_t One(CamEscapeDevice*) { return 1; }
  static HRESULT NoInfo(CamEscapeDevice*, void**) { return E_FAIL; }
  explicit Instant(std::vector<uint8_t> readData) {
    static constexpr CamEscapeDeviceVtbl kTable = {NoInterface, One, One, NoInfo, Escape};
    table = &kTable;
    answer.assign(30, 0);
    answer[0] = 0x01, answer[1] = 0x20;
    answer.insert(answer.end(), readData.begin(), readData.end());
  }
};

void PutString(std::vector<uint8_t>& d, const std::string& text) {
  d.push_back(static_cast<uint8_t>(text.size() + 1));
  for (char c : text) d.insert(d.end(), {static_cast<uint8_t>(c), 0});
  d.insert(d.end(), {0, 0});
}
void Put(std::vector<uint8_t>& d, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A DeviceInfo of a camera with many operations, events and properties.
std::vector<uint8_t> DeviceInfoAnswer() {
  std::vector<uint8_t> d;
  Put(d, 100, 2), Put(d, 0, 4), Put(d, 0, 2), PutString(d, "vendor extension 1.0"), Put(d, 0, 2);
  for (uint32_t count : {120u, 24u, 60u, 4u, 12u}) {
    Put(d, count, 4);
    for (uint32_t i = 0; i < count; ++i) Put(d, 0x1000 + i, 2);
  }
  for (const char* text : {"camsdk", "SIMCAM-1 with a longer model name", "0.0.0.4", "0123456789ABCDEF"})
    PutString(d, text);
  return d;
}
// A string property's description with an enumeration of 32 values.
std::vector<uint8_t> PropertyDescAnswer() {
  std::vector<uint8_t> d;
  Put(d, 0x5003, 2), Put(d, 0xFFFF, 2), d.push_back(1);
  PutString(d, "6000x4000"), PutString(d, "6000x4000"), d.push_back(2), Put(d, 32, 2);
  for (int i = 0; i < 32; ++i) PutString(d, std::to_string(6000 - i * 100) + "x" + std::to_string(4000 - i * 66));
  return d;
}

// The naive floor: the escape as the library makes it, then the dataset read as a camera
// that never lies would allow: counts believed, texts narrowed from UTF-16 unit by unit.
struct Naive {
  const uint8_t* p;
  uint16_t U16() { uint16_t v; std::memcpy(&v, p, 2); p += 2; return v; }
  uint32_t U32() { uint32_t v; std::memcpy(&v, p, 4); p += 4; return v; }
  size_t TextBytes() { const uint8_t n = *p; p += 1 + 2 * n; return n; }
  char* Text(char* out) {
    const uint8_t n = *p++;
    for (uint8_t i = 0; i + 1 < n; ++i) out[i] = static_cast<char>(p[2 * i]);
    out[n ? n - 1 : 0] = 0;
    p += 2 * n;
    return out;
  }
};
void* NaiveDeviceInfo(CamSession& s) {
  uint8_t* command = s.longCommand;
  std::memset(command, 0, s.longCommandSize);
  std::memset(s.longResponse, 0, s.longResponseSize);
  command[0] = 0x01, command[1] = 0x10, command[34] = 3;
  uint32_t actual = 0;
  auto* device = static_cast<CamEscapeDevice*>(s.device);
  device->lpVtbl->Escape(device, 0x100, command, 38, s.longResponse, s.longResponseSize, &actual);
  // Measure, allocate, fill: one pass each, nothing checked.
  Naive m{s.longResponse + 30};
  m.p += 8;
  size_t texts = m.TextBytes() + 1;
  m.p += 2;
  size_t arrays = 0;
  for (int i = 0; i < 5; ++i) { const uint32_t n = m.U32(); arrays += n; m.p += 2 * n; }
  for (int i = 0; i < 4; ++i) texts += m.TextBytes() + 1;
  auto* info = static_cast<CamPtpDeviceInfo*>(std::malloc(sizeof(CamPtpDeviceInfo) + 2 * arrays + texts));
  auto* lists = reinterpret_cast<uint16_t*>(info + 1);
  char* text = reinterpret_cast<char*>(lists + arrays);
  Naive r{s.longResponse + 30};
  info->standardVersion = r.U16();
  info->vendorExtensionId = r.U32();
  info->vendorExtensionVersion = r.U16();
  info->vendorExtensionDesc = r.Text(text), text += std::strlen(text) + 1;
  info->functionalMode = r.U16();
  uint32_t* counts[] = {&info->operationCount, &info->eventCount, &info->propertyCount,
                        &info->captureFormatCount, &info->imageFormatCount};
  const uint16_t** where[] = {&info->operations, &info->events, &info->properties, &info->captureFormats,
                              &info->imageFormats};
  for (int i = 0; i < 5; ++i) {
    *counts[i] = r.U32();
    *where[i] = lists;
    std::memcpy(lists, r.p, 2 * *counts[i]);
    r.p += 2 * *counts[i], lists += *counts[i];
  }
  for (const char** field : {&info->manufacturer, &info->model, &info->deviceVersion, &info->serialNumber})
    *field = r.Text(text), text += std::strlen(text) + 1;
  return info;
}

struct DecodeFixture {
  Instant device;
  std::vector<uint8_t> shortCommand, shortResponse, longCommand, longResponse;
  CamSession s = {};
  explicit DecodeFixture(std::vector<uint8_t> readData)
      : device(std::move(readData)), shortCommand(CAM_SHORT_COMMAND_MIN_SIZE),
        shortResponse(CAM_SHORT_RESPONSE_MIN_SIZE), longCommand(CAM_LONG_COMMAND_MIN_SIZE),
        longResponse(device.answer.size()) {
    CamSessionInit(&s, &device, shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE, shortResponse.data(),
                   CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(), CAM_LONG_COMMAND_MIN_SIZE,
                   longResponse.data(), static_cast<uint32_t>(longResponse.size()));
  }
};

void DeviceInfoSdk(benchmark::State& state) {
  DecodeFixture f(DeviceInfoAnswer());
  for (auto _ : state) {
    CamPtpDeviceInfo* info = nullptr;
    if (camptp_get_device_info(&f.s, &info) != S_OK) {
      state.SkipWithError("the device info was refused");
      break;
    }
    benchmark::DoNotOptimize(info->model);
    CoTaskMemFree(info);
  }
}
void DeviceInfoNaive(benchmark::State& state) {
  DecodeFixture f(DeviceInfoAnswer());
  // The floor decodes what the library decodes.
  CamPtpDeviceInfo* sdk = nullptr;
  auto* naive = static_cast<CamPtpDeviceInfo*>(NaiveDeviceInfo(f.s));
  if (camptp_get_device_info(&f.s, &sdk) != S_OK || std::strcmp(sdk->model, naive->model) != 0 ||
      sdk->operationCount != naive->operationCount ||
      std::memcmp(sdk->imageFormats, naive->imageFormats, 2 * sdk->imageFormatCount) != 0)
    state.SkipWithError("the naive floor decodes otherwise");
  CoTaskMemFree(sdk);
  std::free(naive);
  for (auto _ : state) {
    void* info = NaiveDeviceInfo(f.s);
    benchmark::DoNotOptimize(info);
    std::free(info);
  }
}
void PropertyDescSdk(benchmark::State& state) {
  DecodeFixture f(PropertyDescAnswer());
  for (auto _ : state) {
    CamPtpPropertyDesc* desc = nullptr;
    if (camptp_get_property_desc(&f.s, 0x5003, &desc) != S_OK || desc->valueCount != 32) {
      state.SkipWithError("the description was refused");
      break;
    }
    benchmark::DoNotOptimize(desc->values);
    CoTaskMemFree(desc);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (uint32_t chunk : kChunks) {
    for (auto* b : {benchmark::RegisterBenchmark(Name("plain TCP", chunk).c_str(), Plain, chunk),
                    benchmark::RegisterBenchmark(Name("camptp over PTP-IP", chunk).c_str(), Download, chunk)})
      b->UseRealTime()->ComputeStatistics("fastest", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
  }
  for (auto* b : {benchmark::RegisterBenchmark("decode DeviceInfo/naive floor", DeviceInfoNaive),
                  benchmark::RegisterBenchmark("decode DeviceInfo/camptp", DeviceInfoSdk),
                  benchmark::RegisterBenchmark("decode DevicePropDesc, 32 texts/camptp", PropertyDescSdk)})
    b->ComputeStatistics("fastest", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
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
  const auto naive = reporter.fastest.find("decode DeviceInfo/naive floor");
  const auto sdk = reporter.fastest.find("decode DeviceInfo/camptp");
  if (naive != reporter.fastest.end() && sdk != reporter.fastest.end())
    std::printf("\nDeviceInfo (120 operations, 5 texts): camptp %.0f ns, naive floor %.0f ns: %.2fx the floor\n",
                sdk->second * 1e9, naive->second * 1e9, sdk->second / naive->second);
  benchmark::Shutdown();
  return 0;
}
