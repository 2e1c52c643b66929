// Downloads through the standard operations (camptp) over PTP/IP on loopback, beside a
// baseline in the same run: plain loopback TCP moving the same bytes in the same chunks
// (a 16-byte request, a 12-byte header and the chunk, which the server makes from the
// object's handle and offset exactly as the simulated camera does), into the same kind
// of sink. The download asks GetObjectInfo once and GetPartialObject per chunk, through
// the escape, the PTP session and PTP/IP's packets; the baseline does the least any
// transport must. Chunk sizes from 64 KiB to 4 MiB; after the runs, a table of each
// chunk size's throughput (median, fastest to slowest) and its ratio to the baseline,
// with the goal (0.95 or more from 1 MiB chunks up) and whether it is met.
// Then the dataset decoders: GetDeviceInfo through the library beside a naive floor that
// trusts the camera but decodes UTF-16 correctly, and a property description of 32 texts.
//   camsdk_bench_ptp [--counted=NAIVE,SDK] [benchmark flags]   (instructions per
//                    DeviceInfo decode, as callgrind counted them, for its row)
//   camsdk_bench_ptp --instructions-of sdk|naive N   N DeviceInfo decodes, for callgrind
//                    (valgrind --collect-atstart=no --toggle-collect='*MeasuredDeviceInfo*')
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
#include "not_counted.h"
#include "spread_reporter.h"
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
    CAMSDK_BENCH_NOT_COUNTED(std::memcpy(out, answer.data(), n));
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

// A PTP string: its length in UTF-16 units with the NUL, the units, the NUL.
void PutString(std::vector<uint8_t>& d, const std::u16string& text) {
  d.push_back(static_cast<uint8_t>(text.size() + 1));
  for (char16_t c : text) d.insert(d.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  d.insert(d.end(), {0, 0});
}
void PutString(std::vector<uint8_t>& d, const std::string& ascii) {
  PutString(d, std::u16string(ascii.begin(), ascii.end()));
}
void Put(std::vector<uint8_t>& d, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A DeviceInfo of a camera with many operations, events and properties, and five texts,
// one of them with characters of two, three and four UTF-8 bytes.
std::vector<uint8_t> DeviceInfoAnswer() {
  std::vector<uint8_t> d;
  Put(d, 100, 2), Put(d, 0, 4), Put(d, 0, 2), PutString(d, "vendor extension 1.0"), Put(d, 0, 2);
  for (uint32_t count : {120u, 24u, 60u, 4u, 12u}) {
    Put(d, count, 4);
    for (uint32_t i = 0; i < count; ++i) Put(d, 0x1000 + i, 2);
  }
  PutString(d, u"camsdk \u00E9\u65E5\U0001F4F7");
  for (const char* text : {"SIMCAM-1 with a longer model name", "0.0.0.4", "0123456789ABCDEF"})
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
// that never lies would allow: counts believed, texts converted from UTF-16 to UTF-8
// correctly (a surrogate pair as one character of four bytes) but never checked.
struct Naive {
  const uint8_t* p;
  uint16_t U16() { uint16_t v; std::memcpy(&v, p, 2); p += 2; return v; }
  uint32_t U32() { uint32_t v; std::memcpy(&v, p, 4); p += 4; return v; }
  uint16_t Unit(uint8_t i) const { return static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8); }
  // The UTF-8 bytes of the next text, without its NUL.
  size_t TextBytes() {
    const uint8_t n = *p++;
    size_t bytes = 0;
    for (uint8_t i = 0; i + 1 < n; ++i) {
      const uint16_t u = Unit(i);
      bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u & 0xFC00) == 0xD800 ? (++i, 4) : 3;
    }
    p += 2 * n;
    return bytes;
  }
  char* Text(char* out) {
    const uint8_t n = *p++;
    auto* o = reinterpret_cast<uint8_t*>(out);
    for (uint8_t i = 0; i + 1 < n; ++i) {
      uint32_t c = Unit(i);
      if (c < 0x80) {
        *o++ = static_cast<uint8_t>(c);
      } else if (c < 0x800) {
        *o++ = static_cast<uint8_t>(0xC0 | c >> 6), *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
      } else {
        if ((c & 0xFC00) == 0xD800) c = 0x10000 + ((c - 0xD800) << 10) + (Unit(++i) - 0xDC00);
        if (c >= 0x10000) *o++ = static_cast<uint8_t>(0xF0 | c >> 18), *o++ = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
        else *o++ = static_cast<uint8_t>(0xE0 | c >> 12);
        *o++ = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)), *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
      }
    }
    *o = 0;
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

// One decode and its free, each side: what the instruction counts count.
__attribute__((noinline)) bool MeasuredDeviceInfoSdk(CamSession& s) {
  CamPtpDeviceInfo* info = nullptr;
  if (camptp_get_device_info(&s, &info) != S_OK) return false;
  benchmark::DoNotOptimize(info->model);
  CoTaskMemFree(info);
  return true;
}
__attribute__((noinline)) bool MeasuredDeviceInfoNaive(CamSession& s) {
  void* info = NaiveDeviceInfo(s);
  benchmark::DoNotOptimize(info);
  std::free(info);
  return true;
}

// Whether the naive floor decodes what the library decodes: every count, list and text.
bool SameDeviceInfo(CamSession& s) {
  CamPtpDeviceInfo* sdk = nullptr;
  auto* naive = static_cast<CamPtpDeviceInfo*>(NaiveDeviceInfo(s));
  bool same = camptp_get_device_info(&s, &sdk) == S_OK;
  for (auto field : {&CamPtpDeviceInfo::vendorExtensionDesc, &CamPtpDeviceInfo::manufacturer,
                     &CamPtpDeviceInfo::model, &CamPtpDeviceInfo::deviceVersion, &CamPtpDeviceInfo::serialNumber})
    same = same && std::strcmp(sdk->*field, naive->*field) == 0;
  for (auto [count, list] : {std::pair{&CamPtpDeviceInfo::operationCount, &CamPtpDeviceInfo::operations},
                             std::pair{&CamPtpDeviceInfo::eventCount, &CamPtpDeviceInfo::events},
                             std::pair{&CamPtpDeviceInfo::propertyCount, &CamPtpDeviceInfo::properties},
                             std::pair{&CamPtpDeviceInfo::captureFormatCount, &CamPtpDeviceInfo::captureFormats},
                             std::pair{&CamPtpDeviceInfo::imageFormatCount, &CamPtpDeviceInfo::imageFormats}})
    same = same && sdk->*count == naive->*count && std::memcmp(sdk->*list, naive->*list, 2 * (sdk->*count)) == 0;
  CoTaskMemFree(sdk);
  std::free(naive);
  return same;
}

void DeviceInfoSdk(benchmark::State& state) {
  DecodeFixture f(DeviceInfoAnswer());
  for (auto _ : state)
    if (!MeasuredDeviceInfoSdk(f.s)) {
      state.SkipWithError("the device info was refused");
      break;
    }
}
void DeviceInfoNaive(benchmark::State& state) {
  DecodeFixture f(DeviceInfoAnswer());
  if (!SameDeviceInfo(f.s)) state.SkipWithError("the naive floor decodes otherwise");
  for (auto _ : state) MeasuredDeviceInfoNaive(f.s);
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
  using camsdk_bench::SpreadReporter;
  using camsdk_bench::WithSpread;
  if (argc == 4 && std::string(argv[1]) == "--instructions-of") {
    // No call outside the measured ones: the device's copy toggles callgrind's collection,
    // which is on only inside them. (The timed run checks that both decode the same.)
    DecodeFixture f(DeviceInfoAnswer());
    const bool sdk = std::string(argv[2]) == "sdk";
    for (int i = 0, n = std::stoi(argv[3]); i < n; ++i)
      if (!(sdk ? MeasuredDeviceInfoSdk(f.s) : MeasuredDeviceInfoNaive(f.s))) return 1;
    return 0;
  }
  camsdk_bench::Counted counted(argc, argv);  // the naive floor's, the SDK's
  const double naiveCount = counted.first, sdkCount = counted.second;
  argc = static_cast<int>(counted.args.size());
  for (uint32_t chunk : kChunks)
    for (auto* b : {benchmark::RegisterBenchmark(Name("plain TCP", chunk).c_str(), Plain, chunk),
                    benchmark::RegisterBenchmark(Name("camptp over PTP-IP", chunk).c_str(), Download, chunk)})
      WithSpread(b);
  for (auto* b : {benchmark::RegisterBenchmark("decode DeviceInfo/naive floor", DeviceInfoNaive),
                  benchmark::RegisterBenchmark("decode DeviceInfo/camptp", DeviceInfoSdk),
                  benchmark::RegisterBenchmark("decode DevicePropDesc, 32 texts/camptp", PropertyDescSdk)})
    WithSpread(b);
  benchmark::Initialize(&argc, counted.args.data());
  SpreadReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // MB/s from ns per 32 MiB download; the slowest download is the lowest rate.
  const auto rate = [](const camsdk_bench::TimeSpread& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f (%.0f–%.0f)", kObjectBytes / t.median * 1e3,
                  kObjectBytes / t.max * 1e3, kObjectBytes / t.min * 1e3);
    return std::string(text);
  };
  std::printf("\n| chunk | plain TCP MB/s | camptp over PTP/IP MB/s | ratio | goal | met |\n"
              "|---|---:|---:|---:|---|---|\n");
  for (uint32_t chunk : kChunks) {
    const auto& plain = reporter.wall[Name("plain TCP", chunk)];
    const auto& ptp = reporter.wall[Name("camptp over PTP-IP", chunk)];
    if (!plain.has() || !ptp.has()) continue;
    const double ratio = plain.median / ptp.median;
    const bool goal = chunk >= (1u << 20);
    std::printf("| %u KiB | %s | %s | %.2f | %s | %s |\n", chunk >> 10, rate(plain).c_str(),
                rate(ptp).c_str(), ratio, goal ? "≥ 0.95" : "", goal ? (ratio >= 0.95 ? "met" : "not met") : "");
  }
  const auto& naive = reporter.wall["decode DeviceInfo/naive floor"];
  const auto& sdk = reporter.wall["decode DeviceInfo/camptp"];
  std::printf("\n| decoder | instructions | naive floor | x naive | goal | met | ns | naive ns | x naive |\n"
              "|---|---:|---:|---:|---|---|---:|---:|---:|\n");
  if (naive.has() && sdk.has()) {
    const bool withCounts = counted.has();
    std::printf("| DeviceInfo: 120 operations, 5 texts, one not ASCII | %s | %s | %s | ≤ 2.00 | %s | %s | %s | %.2f |\n",
                withCounts ? std::to_string(static_cast<long>(sdkCount)).c_str() : "",
                withCounts ? std::to_string(static_cast<long>(naiveCount)).c_str() : "",
                withCounts ? std::to_string(sdkCount / naiveCount).substr(0, 4).c_str() : "",
                withCounts ? (sdkCount <= 2 * naiveCount ? "met" : "not met") : "", sdk.Text().c_str(),
                naive.Text().c_str(), sdk.median / naive.median);
  }
  if (const auto& desc = reporter.wall["decode DevicePropDesc, 32 texts/camptp"]; desc.has())
    std::printf("| DevicePropDesc: an enumeration of 32 texts | | | | | | %s | | |\n", desc.Text().c_str());
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}
