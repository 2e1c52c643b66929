// The PTP/IP transport on loopback, each case beside two floors over plain loopback TCP
// sockets (no PTP/IP framing):
//   bytes only  the least any transport does: for a read, a short request and the
//               answer's bytes, encoded once in advance, into the host's buffer; for a
//               connect, two TCP connects and closes
//   fair        what the case forces beside the bytes: for a read, a server that encodes
//               and sums every answer anew, as the simulated camera does, and a host that
//               does the contract's own work (the response buffer zeroed at its size, the
//               checksum verified, the value's block allocated, copied into and freed);
//               for a connect, the two TCP connects and the four round trips of small
//               packets the protocol needs (Init Command, Init Event, OpenSession,
//               CloseSession), then the closes
// The cases: a movie data group read of 1 MiB through the transport from the simulated
// camera's responder; the same read as the device's escape alone (no SDK: its fair floor
// is the encoding server, since the escape owes the host nothing else); and a connect
// (both TCP connections, Init Command, Init Event, OpenSession; then CloseSession and the
// close). Every wait is on loopback, so the times are wall-clock times.
//
// Beside them, two kinds of pairs, each against a baseline run in the same process:
//   listener    an operation (a 64 MiB read through the escape, and a short one,
//               GetDeviceInfo) with an event callback set, against the same without one
//   events      camptpip_read_event taking a flood of events one at a time, against a
//               plain bulk reader of the same stream (one recv of what is there, the
//               packets parsed from the buffer); wall-clock and CPU time per event
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camptpip.h"
#include "loopback_tcp.h"
#include "spread_reporter.h"
#include "camsdk.h"
#include "bench/floors/floor_support.h"
#include "examples/host_library.h"
#include "sim/ptpip/ptpip_responder.h"
#include "sim/camera/sim_camera.h"
#include "sim/camera/tag_lists.h"

namespace {

constexpr uint16_t kUndefined = 7;
constexpr uint32_t kOneMiB = 1u << 20;
constexpr uint32_t kResponseHeader = CAM_RESPONSE_HEADER_SIZE;

// A session over buffers of the sizes a host gives: the smallest short pair, a long
// response buffer of `longResponse` bytes.
struct Session {
  explicit Session(void* device, uint32_t longResponse)
      : shortCommand(CAM_SHORT_COMMAND_MIN_SIZE),
        shortResponse(CAM_SHORT_RESPONSE_MIN_SIZE),
        longCommand(CAM_LONG_COMMAND_MIN_SIZE),
        longResponseBuffer(longResponse) {
    CamSessionInit(&s, device, shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE,
                   shortResponse.data(), CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(),
                   CAM_LONG_COMMAND_MIN_SIZE, longResponseBuffer.data(), longResponse);
  }
  CamSession s = {};
  std::vector<uint8_t> shortCommand, shortResponse, longCommand, longResponseBuffer;
};

// The exported function `symbol` of library `name`, loaded as a host loads it.
template <class Function>
Function Load(const char* name, const char* symbol) {
  static std::vector<std::unique_ptr<camsdk_host::HostLibrary>> loaded;
  loaded.emplace_back(new camsdk_host::HostLibrary(name));
  Function f = loaded.back()->Find<Function>(symbol);
  if (!f) throw std::runtime_error(std::string("cannot load ") + name + ": " + loaded.back()->error());
  return f;
}

// `<case>/bytes only`, `<case>/fair` and `<case>`, each timed in wall-clock time with the
// spread of its repetitions; a case's goal is the most its median may be, as a multiple of
// its fair floor's (0: none), or, for the responder alone, the least rate it must reach.
using Body = std::function<void(benchmark::State&)>;
using camsdk_bench::WithSpread;
struct CaseGoal {
  double xFair = 0;
  double bytesPerSecond = 0;  // of kOneMiB + its framing, per call
};
std::vector<std::pair<std::string, CaseGoal>> cases;
constexpr const char* kFloors[] = {"bytes only", "fair"};
void RegisterCase(const std::string& name, CaseGoal goal, Body bytesOnly, Body fair, Body call) {
  cases.push_back({name, goal});
  for (auto* b : {benchmark::RegisterBenchmark((name + "/" + kFloors[0]).c_str(), bytesOnly),
                  benchmark::RegisterBenchmark((name + "/" + kFloors[1]).c_str(), fair),
                  benchmark::RegisterBenchmark(name.c_str(), call)})
    WithSpread(b);
}

// The camera's movie group: one UNDEFINED entry whose value makes the answer 1 MiB
// (length, count, the 12-byte entry, the value, the checksum).
constexpr uint32_t kValueBytes = kOneMiB - 4 - 4 - 12 - 1;

// The camera's movie group, and its answer.
const camsim::SimTagList& MovieGroup() {
  static const camsim::SimTagList list = {
      {0x0001, kUndefined, kValueBytes, std::vector<uint8_t>(kValueBytes, 0x5A)}};
  return list;
}
const std::vector<uint8_t>& CameraAnswer() {
  static const std::vector<uint8_t> answer = camsim::EncodeTagAnswer(MovieGroup());
  return answer;
}

// A camera served on 127.0.0.1 (any free port) and a transport connected to it.
struct Served {
  camsim::SimCamera camera;
  std::mutex lock;
  camsim::Responder responder{camera, lock};
  CamPtpIp* transport = nullptr;

  explicit Served(const camsim::SimTagList& movieGroup = MovieGroup()) {
    camera.state.movieGroup = movieGroup;
    std::string error;
    if (!responder.Start("127.0.0.1", 0, error)) throw std::runtime_error(error);
  }
  ~Served() {
    camptpip_close(transport);
    responder.Stop();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(responder.port()); }
};

using camsdk_bench_tcp::Connect;
using camsdk_bench_tcp::Listen;
using camsdk_bench_tcp::ReadAll;
using camsdk_bench_tcp::WriteAll;

// A plain TCP server on 127.0.0.1 (any free port), on one thread, with any number of
// connections open at once: it answers every request of `request` bytes with the bytes
// `answer` makes (when there is no answer, it only accepts connections and closes them
// when the peer does).
class PlainServer {
 public:
  using Answer = std::function<const std::vector<uint8_t>&()>;
  PlainServer(size_t request, Answer answer) : request_(request), answer_(std::move(answer)) {
    listening_ = Listen(SOMAXCONN, port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~PlainServer() {
    stop_ = true;
    shutdown(listening_, SHUT_RDWR);
    thread_.join();
    close(listening_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run() {
    std::vector<uint8_t> request(request_);
    std::vector<pollfd> polled = {{listening_, POLLIN, 0}};
    while (!stop_) {
      if (poll(polled.data(), polled.size(), -1) < 0) break;
      for (size_t i = polled.size(); i-- > 1;) {
        if (polled[i].revents == 0) continue;
        const int s = polled[i].fd;
        bool open = (polled[i].revents & POLLIN) != 0;
        if (open && answer_) {
          open = ReadAll(s, request.data(), request.size());
          if (open) {
            const std::vector<uint8_t>& bytes = answer_();
            open = WriteAll(s, bytes.data(), bytes.size());
          }
        } else if (open) {
          uint8_t byte;
          open = recv(s, &byte, 1, 0) > 0;
        }
        if (!open) {
          close(s);
          polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      if (polled[0].revents != 0) {
        const int s = accept(listening_, nullptr, nullptr);
        if (s < 0) break;
        int on = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        polled.push_back({s, POLLIN, 0});
      }
    }
    for (size_t i = 1; i < polled.size(); ++i) close(polled[i].fd);
  }
  size_t request_;
  Answer answer_;
  int listening_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr size_t kRequestBytes = 18;  // an Operation Request without parameters
constexpr size_t kLongResponse = kResponseHeader + kOneMiB + 64 * 1024;

// PTP/IP's framing of a read's answer, as the camera sends it: Start Data (its
// transaction and the data's size), End Data's header (the data follow in the same
// packet), then the Operation Response.
constexpr size_t kStartData = 8 + 4 + 8, kEndDataHead = 8 + 4, kResponsePacket = 8 + 2 + 4;
void PutLe(std::vector<uint8_t>& out, uint64_t value, unsigned n) {
  for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
std::vector<uint8_t> Framed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> p;
  p.reserve(kStartData + kEndDataHead + data.size() + kResponsePacket);
  PutLe(p, kStartData, 4);
  PutLe(p, 9, 4);  // Start Data
  PutLe(p, 1, 4);
  PutLe(p, data.size(), 8);
  PutLe(p, kEndDataHead + data.size(), 4);
  PutLe(p, 12, 4);  // End Data
  PutLe(p, 1, 4);
  p.insert(p.end(), data.begin(), data.end());
  PutLe(p, kResponsePacket, 4);
  PutLe(p, 7, 4);  // Operation Response
  PutLe(p, 0x2001, 2);
  PutLe(p, 1, 4);
  return p;
}

// Reads one framed answer as a transport must: each packet's header read and its length
// and type taken from it, the data into `data`; false when the framing is not the
// expected one or the connection ends.
bool ReadFramed(int s, uint8_t* data, size_t dataSize) {
  uint8_t head[kStartData];
  if (!ReadAll(s, head, kStartData) || camsdk_floors::Get<uint32_t>(head + 4) != 9 ||
      camsdk_floors::Get<uint64_t>(head + 12) != dataSize)
    return false;
  if (!ReadAll(s, head, kEndDataHead) || camsdk_floors::Get<uint32_t>(head + 4) != 12 ||
      camsdk_floors::Get<uint32_t>(head) != kEndDataHead + dataSize || !ReadAll(s, data, dataSize))
    return false;
  return ReadAll(s, head, kResponsePacket) && camsdk_floors::Get<uint32_t>(head + 4) == 7 &&
         camsdk_floors::Get<uint16_t>(head + 8) == 0x2001;
}

// A read over a plain loopback TCP connection, for a short request: the answer's bytes
// into the buffer. With `encode`, the server encodes and sums every answer anew and
// frames it as PTP/IP does (Start Data, End Data, the response), and the host reads that
// framing packet by packet (else the bare answer, once, in advance); with `contract`, the
// host also zeroes its response buffer at its size, verifies the checksum, allocates the
// list's entry and its value's block and copies the value in, then frees both, as the
// caller does.
void PlainRead(benchmark::State& state, bool encode, bool contract) {
  std::vector<uint8_t> fresh;
  PlainServer server(kRequestBytes, [&]() -> const std::vector<uint8_t>& {
    if (!encode) return CameraAnswer();
    fresh = Framed(camsim::EncodeTagAnswer(MovieGroup()));
    return fresh;
  });
  const int s = Connect(server.port());
  const size_t answer = CameraAnswer().size();
  std::vector<uint8_t> request(kRequestBytes, 0), buffer(kLongResponse);
  uint8_t* data = buffer.data() + kResponseHeader;
  for (auto _ : state) {
    if (contract) std::memset(buffer.data(), 0, buffer.size());
    if (!WriteAll(s, request.data(), request.size()) ||
        !(encode ? ReadFramed(s, data, answer) : ReadAll(s, data, answer))) {
      state.SkipWithError("the plain connection failed");
      break;
    }
    if (contract) {
      const uint32_t len = camsdk_floors::Get<uint32_t>(data);
      if (data[4 + len] != camsdk_floors::FastSum(data, 4 + len)) {
        state.SkipWithError("the checksum is off");
        break;
      }
      auto* entries = static_cast<TagEntry*>(std::malloc(sizeof(TagEntry)));
      entries->value = std::malloc(kValueBytes);
      std::memcpy(entries->value, data + 20, kValueBytes);
      benchmark::DoNotOptimize(entries->value);
      std::free(entries->value);
      std::free(entries);
    }
    benchmark::ClobberMemory();
  }
  close(s);
}

// A plain PTP/IP initiator over loopback sockets, for measuring the camera's responder
// alone: both Inits and OpenSession, then reads of the movie group, each answer's framing
// read packet by packet into one buffer (no transport, no SDK).
class PlainInitiator {
 public:
  explicit PlainInitiator(uint16_t port) {
    command_ = Connect(port);
    std::vector<uint8_t> p;
    PutLe(p, 8 + 16 + 4 + 4, 4);
    PutLe(p, 1, 4);                 // Init Command Request
    p.insert(p.end(), 16, 0xB1);    // GUID
    PutLe(p, 'b', 2);               // the name, UTF-16, and its NUL
    PutLe(p, 0, 2);
    PutLe(p, 0x00010000, 4);
    std::vector<uint8_t> payload;
    if (command_ < 0 || !WriteAll(command_, p.data(), p.size()) || Packet(command_, payload) != 2)
      throw std::runtime_error("no Init Command Ack");
    const uint32_t number = camsdk_floors::Get<uint32_t>(payload.data());
    event_ = Connect(port);
    p.clear();
    PutLe(p, 12, 4);
    PutLe(p, 3, 4);  // Init Event Request
    PutLe(p, number, 4);
    if (event_ < 0 || !WriteAll(event_, p.data(), p.size()) || Packet(event_, payload) != 4)
      throw std::runtime_error("no Init Event Ack");
    p.clear();
    PutLe(p, 22, 4);
    PutLe(p, 6, 4);  // Operation Request: OpenSession, session 1
    PutLe(p, 1, 4);
    PutLe(p, 0x1002, 2);
    PutLe(p, 0, 4);
    PutLe(p, 1, 4);
    if (!WriteAll(command_, p.data(), p.size()) || Packet(command_, payload) != 7)
      throw std::runtime_error("no OpenSession response");
  }
  ~PlainInitiator() {
    for (int s : {command_, event_})
      if (s >= 0) close(s);
  }

  // One read of `code` whose data are `size` bytes, into `data`.
  bool Read(uint16_t code, uint8_t* data, size_t size) {
    std::vector<uint8_t> p;
    PutLe(p, kRequestBytes, 4);
    PutLe(p, 6, 4);
    PutLe(p, 1, 4);
    PutLe(p, code, 2);
    PutLe(p, ++transaction_, 4);
    return WriteAll(command_, p.data(), p.size()) && ReadFramed(command_, data, size);
  }

 private:
  // The next packet's type, its payload (up to 4 KiB) in `payload`; 0 when none.
  static uint32_t Packet(int s, std::vector<uint8_t>& payload) {
    uint8_t head[8];
    if (!ReadAll(s, head, 8)) return 0;
    const uint32_t length = camsdk_floors::Get<uint32_t>(head);
    if (length < 8 || length > 4096) return 0;
    payload.resize(length - 8);
    return payload.empty() || ReadAll(s, payload.data(), payload.size())
               ? camsdk_floors::Get<uint32_t>(head + 4)
               : 0;
  }
  int command_ = -1, event_ = -1;
  uint32_t transaction_ = 1;
};

void MovieGroupCases() {
  RegisterCase(
      "PTP-IP/movie group read, 1 MiB", {1.15},
      [](benchmark::State& state) { PlainRead(state, false, false); },
      [](benchmark::State& state) { PlainRead(state, true, true); },
      [](benchmark::State& state) {
        auto read = Load<PFN_nxl_GetCamDataGroupMovie>("NEXAL_GetCamDataGroupMovie",
                                                       "nxl_GetCamDataGroupMovie");
        Served served;
        if (camptpip_connect(served.address().c_str(), 0, &served.transport) != S_OK) {
          state.SkipWithError("cannot connect");
          return;
        }
        Session session(camptpip_device(served.transport), kLongResponse);
        TagEntryList list = {};
        if (read(&session.s, &list) != S_OK || list.count != 1 || list.entries[0].count != kValueBytes) {
          state.SkipWithError("the read did not return the camera's entry");
          return;
        }
        CoTaskMemFree(list.entries[0].value);
        CoTaskMemFree(list.entries);
        for (auto _ : state) {
          if (read(&session.s, &list) != S_OK) {
            state.SkipWithError("a read failed");
            break;
          }
          CoTaskMemFree(list.entries[0].value);
          CoTaskMemFree(list.entries);
        }
      });
  // The camera's responder alone, read by a plain initiator: its floors are the plain
  // server with the answer made once (bytes only) and the one that encodes and frames
  // every answer anew (fair), read the same way.
  RegisterCase(
      "PTP-IP/responder alone, 1 MiB", {0, 2e9},
      [](benchmark::State& state) { PlainRead(state, false, false); },
      [](benchmark::State& state) { PlainRead(state, true, false); },
      [](benchmark::State& state) {
        Served served;
        PlainInitiator host(served.responder.port());
        std::vector<uint8_t> buffer(kLongResponse);
        for (auto _ : state)
          if (!host.Read(0x9033, buffer.data() + kResponseHeader, CameraAnswer().size())) {
            state.SkipWithError("the read failed");
            break;
          }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CameraAnswer().size()));
      });
  // The transport alone: the device's escape for the same read. Its fair floor is the
  // server that encodes every answer, as the camera does; the host owes nothing more.
  RegisterCase(
      "PTP-IP/escape, 1 MiB", {}, [](benchmark::State& state) { PlainRead(state, false, false); },
      [](benchmark::State& state) { PlainRead(state, true, false); },
      [](benchmark::State& state) {
        Served served;
        if (camptpip_connect(served.address().c_str(), 0, &served.transport) != S_OK) {
          state.SkipWithError("cannot connect");
          return;
        }
        auto* device = static_cast<CamEscapeDevice*>(camptpip_device(served.transport));
        std::vector<uint8_t> in(38, 0), out(kLongResponse);
        in[0] = 0x33;
        in[1] = 0x90;  // 0x9033, a read
        in[34] = 3;
        for (auto _ : state) {
          uint32_t actual = 0;
          if (device->lpVtbl->Escape(device, 0x100, in.data(), 38, out.data(),
                                     static_cast<uint32_t>(out.size()), &actual) != S_OK ||
              actual != kResponseHeader + CameraAnswer().size()) {
            state.SkipWithError("the escape failed");
            break;
          }
        }
      });
}

// A small packet each way: about the size of the connect's requests and acknowledgements.
constexpr size_t kSmallPacket = 32;

// Two TCP connects; with `roundTrips`, the four small round trips the protocol makes (two
// on the first connection, then one on the second, then one on the first); the closes.
void PlainConnect(benchmark::State& state, bool roundTrips) {
  static const std::vector<uint8_t> small(kSmallPacket, 0);
  PlainServer server(kSmallPacket,
                     roundTrips ? PlainServer::Answer([]() -> const std::vector<uint8_t>& {
                       return small;
                     })
                                : PlainServer::Answer());
  std::vector<uint8_t> packet(kSmallPacket, 0);
  const auto roundTrip = [&](int s) {
    return WriteAll(s, packet.data(), packet.size()) && ReadAll(s, packet.data(), packet.size());
  };
  for (auto _ : state) {
    const int command = Connect(server.port());
    bool ok = command >= 0 && (!roundTrips || roundTrip(command));
    const int event = ok ? Connect(server.port()) : -1;
    ok = ok && event >= 0 && (!roundTrips || (roundTrip(event) && roundTrip(command) && roundTrip(command)));
    if (event >= 0) close(event);
    if (command >= 0) close(command);
    if (!ok) {
      state.SkipWithError("the plain connection failed");
      break;
    }
  }
}

void ConnectCase() {
  RegisterCase(
      "PTP-IP/connect and close", {1.1}, [](benchmark::State& state) { PlainConnect(state, false); },
      [](benchmark::State& state) { PlainConnect(state, true); },
      [](benchmark::State& state) {
        Served served;
        const std::string address = served.address();
        for (auto _ : state) {
          CamPtpIp* transport = nullptr;
          if (camptpip_connect(address.c_str(), 0, &transport) != S_OK) {
            state.SkipWithError("cannot connect");
            break;
          }
          camptpip_close(transport);
        }
      });
}

// ---------------------------------------------------------------------------------
// Pairs: a case against its baseline in the same process.

// A pair's goals: the most its median wall-clock and CPU times may be as multiples of the
// baseline's (0: none), and the least rate of calls a second (0: none).
struct PairGoal {
  double xNs = 0, xCpu = 0, perSecond = 0;
};
struct Pair {
  std::string name, baseline, call;
  PairGoal goal;
};
std::vector<Pair> pairs;
void RegisterPair(const std::string& name, PairGoal goal, const std::string& baseline,
                  Body baselineBody, const std::string& call, Body callBody) {
  pairs.push_back({name, name + "/" + baseline, name + "/" + call, goal});
  for (auto* b : {benchmark::RegisterBenchmark(pairs.back().baseline.c_str(), baselineBody),
                  benchmark::RegisterBenchmark(pairs.back().call.c_str(), callBody)})
    WithSpread(b);
}

// An escape of `code` (a read) into `out` on the transport's device, timed, with or
// without an event callback set (on a quiet camera: what a listener costs by being
// there), each after a pause of 0.5 ms, untimed.
void TimedEscape(benchmark::State& state, const camsim::SimTagList& group, uint16_t code,
                 size_t outSize, bool listener) {
  Served served(group);
  if (camptpip_connect(served.address().c_str(), 0, &served.transport) != S_OK) {
    state.SkipWithError("cannot connect");
    return;
  }
  static std::atomic<uint64_t> heard{0};
  if (listener &&
      camptpip_set_event_callback(served.transport, [](void*, const CamEvent*) { ++heard; }, nullptr) != S_OK) {
    state.SkipWithError("cannot set the callback");
    return;
  }
  auto* device = static_cast<CamEscapeDevice*>(camptpip_device(served.transport));
  std::vector<uint8_t> in(38, 0), out(outSize);
  in[0] = static_cast<uint8_t>(code);
  in[1] = static_cast<uint8_t>(code >> 8);
  in[34] = 3;
  for (auto _ : state) {
    uint32_t actual = 0;
    if (device->lpVtbl->Escape(device, 0x100, in.data(), 38, out.data(),
                               static_cast<uint32_t>(out.size()), &actual) != S_OK ||
        actual <= kResponseHeader) {
      state.SkipWithError("the escape failed");
      break;
    }
    // A host does something with each answer before it asks again: an event reader that
    // held the connection would take that gap and keep the next call waiting.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    state.ResumeTiming();
  }
  camptpip_set_event_callback(served.transport, nullptr, nullptr);
}

constexpr uint32_t k64MiB = 64u << 20;
const camsim::SimTagList& LargeGroup() {
  static const camsim::SimTagList list = {
      {0x0001, kUndefined, k64MiB - 21, std::vector<uint8_t>(k64MiB - 21, 0x5A)}};
  return list;
}

void ListenerCases() {
  for (const bool large : {true, false}) {
    const std::string name = large ? "PTP-IP/listener, 64 MiB read" : "PTP-IP/listener, GetDeviceInfo";
    auto body = [large](bool listener) {
      return [large, listener](benchmark::State& state) {
        if (large) TimedEscape(state, LargeGroup(), 0x9033, kResponseHeader + k64MiB + 4096, listener);
        else TimedEscape(state, MovieGroup(), 0x1001, 64 * 1024, listener);
      };
    };
    RegisterPair(name, {1.05}, "no listener", body(false), "listener", body(true));
  }
}

// A flood of events over plain loopback TCP: the 14-byte Event packets, numbered, in
// writes of kFloodWrite bytes, as fast as the reader takes them. With `ptpip` it first
// plays a camera's part of the handshake and OpenSession (and answers later requests,
// CloseSession's), so that camptpip_connect reaches it.
class EventFlood {
 public:
  static constexpr size_t kPacket = 14;
  explicit EventFlood(bool ptpip) : ptpip_(ptpip) {
    listening_ = Listen(2, port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~EventFlood() {
    stop_ = true;
    shutdown(listening_, SHUT_RDWR);
    for (int s : {command_.load(), event_.load()})
      if (s >= 0) shutdown(s, SHUT_RDWR);
    thread_.join();
    if (answering_.joinable()) answering_.join();
    for (int s : {command_.load(), event_.load()})
      if (s >= 0) close(s);
    close(listening_);
  }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static constexpr size_t kFloodWrite = 64 * 1024 / kPacket * kPacket;
  static void Header(std::vector<uint8_t>& p, uint32_t length, uint32_t type) {
    for (uint32_t v : {length, type})
      for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // One packet from `s`: its type, and up to 64 bytes of its payload.
  static bool Packet(int s, uint32_t& type, std::vector<uint8_t>& payload) {
    uint8_t header[8];
    if (!ReadAll(s, header, 8)) return false;
    const uint32_t length = camsdk_floors::Get<uint32_t>(header);
    type = camsdk_floors::Get<uint32_t>(header + 4);
    if (length < 8 || length > 4096) return false;
    payload.resize(length - 8);
    return payload.empty() || ReadAll(s, payload.data(), payload.size());
  }
  static bool Respond(int s, uint32_t transaction) {
    std::vector<uint8_t> p;
    Header(p, 14, 7);
    for (uint8_t b : {uint8_t(0x01), uint8_t(0x20)}) p.push_back(b);
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(transaction >> (8 * i)));
    return WriteAll(s, p.data(), p.size());
  }
  bool Handshake() {
    uint32_t type = 0;
    std::vector<uint8_t> payload, p;
    command_ = accept(listening_, nullptr, nullptr);
    if (command_ < 0 || !Packet(command_, type, payload)) return false;
    Header(p, 8 + 4 + 16 + 4 + 4, 2);  // Init Command Ack: number 1, a GUID, "f", 1.0
    p.insert(p.end(), {1, 0, 0, 0});
    p.insert(p.end(), 16, 0xF1);
    p.insert(p.end(), {'f', 0, 0, 0, 0, 0, 1, 0});
    if (!WriteAll(command_, p.data(), p.size())) return false;
    event_ = accept(listening_, nullptr, nullptr);
    if (event_ < 0 || !Packet(event_, type, payload)) return false;
    p.clear();
    Header(p, 8, 4);  // Init Event Ack
    if (!WriteAll(event_, p.data(), p.size()) || !Packet(command_, type, payload)) return false;
    if (!Respond(command_, 0)) return false;  // OpenSession
    // Later requests (CloseSession) are answered OK.
    answering_ = std::thread([this] {
      uint32_t t = 0;
      std::vector<uint8_t> q;
      while (!stop_ && Packet(command_, t, q))
        if (t == 6 && q.size() >= 10 && !Respond(command_, camsdk_floors::Get<uint32_t>(q.data() + 6))) break;
    });
    return true;
  }
  void Run() {
    if (ptpip_) {
      if (!Handshake()) return;
    } else {
      event_ = accept(listening_, nullptr, nullptr);
      if (event_ < 0) return;
    }
    std::vector<uint8_t> batch(kFloodWrite);
    for (uint32_t n = 0; !stop_;) {
      for (size_t at = 0; at < batch.size(); at += kPacket, ++n) {
        const uint32_t packet[4] = {kPacket, 8, 0xC001u | (n << 16), n >> 16};  // code, ID
        std::memcpy(&batch[at], packet, kPacket);
      }
      if (!WriteAll(event_, batch.data(), batch.size())) break;
    }
  }
  const bool ptpip_;
  int listening_ = -1;
  std::atomic<int> command_{-1}, event_{-1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_, answering_;
};

void EventCases() {
  RegisterPair(
      "PTP-IP/events, one at a time", {0, 2.0, 1e6}, "plain bulk reader",
      [](benchmark::State& state) {
        EventFlood flood(false);
        const int s = Connect(flood.port());
        std::vector<uint8_t> buffer(64 * 1024);
        size_t at = 0, end = 0;
        uint64_t wrong = 0;
        for (auto _ : state) {
          if (end - at < EventFlood::kPacket) {  // the rest of a packet to the front
            std::memmove(buffer.data(), buffer.data() + at, end - at);
            end -= at;
            at = 0;
            while (end < EventFlood::kPacket) {
              const ssize_t got = recv(s, buffer.data() + end, buffer.size() - end, 0);
              if (got <= 0) break;
              end += static_cast<size_t>(got);
            }
            if (end < EventFlood::kPacket) {
              state.SkipWithError("the flood ended");
              break;
            }
          }
          const uint32_t length = camsdk_floors::Get<uint32_t>(&buffer[at]);
          CamEvent e = {};
          e.code = camsdk_floors::Get<uint16_t>(&buffer[at + 8]);
          e.transactionId = camsdk_floors::Get<uint32_t>(&buffer[at + 10]);
          benchmark::DoNotOptimize(e);
          wrong += length != EventFlood::kPacket;
          at += length;
        }
        if (wrong) state.SkipWithError("a packet of the wrong length");
        close(s);
      },
      "camptpip_read_event",
      [](benchmark::State& state) {
        EventFlood flood(true);
        CamPtpIp* t = nullptr;
        if (camptpip_connect(flood.address().c_str(), 0, &t) != S_OK) {
          state.SkipWithError("cannot connect");
          return;
        }
        CamEvent e;
        for (auto _ : state) {
          if (camptpip_read_event(t, &e, 1000) != S_OK || e.code != 0xC001) {
            state.SkipWithError("no event");
            break;
          }
        }
        if (camptpip_dropped_events(t) != 0) state.SkipWithError("events dropped");
        camptpip_close(t);
      });
}

}  // namespace

// camsdk_bench_ptpip [--table] [benchmark flags]: the cases above; --table prints one row
// per case after the run. Exit status 1 when a case could not run.
int main(int argc, char** argv) {
  bool table = false;
  bool color = isatty(STDOUT_FILENO) != 0;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--table") table = true;
    else args.push_back(argv[i]);
    if (std::string(argv[i]) == "--benchmark_color=false") color = false;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MovieGroupCases();
  ConnectCase();
  ListenerCases();
  EventCases();
  camsdk_bench::SpreadReporter reporter(color ? benchmark::ConsoleReporter::OO_Defaults
                                               : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto verdict = [](bool met) { return met ? "met" : "not met"; };
  if (table) {
    std::printf("\n| case | ns per call | bytes only ns | x bytes only | fair ns | x fair | goal | met |\n"
                "|---|---:|---:|---:|---:|---:|---|---|\n");
    for (const auto& [name, goal] : cases) {
      const auto& call = reporter.wall[name];
      std::printf("| %s | %s |", name.c_str(), call.has() ? call.Text().c_str() : "");
      for (const char* floor : kFloors) {
        const auto& ns = reporter.wall[name + "/" + floor];
        if (call.has() && ns.has()) std::printf(" %s | %.2f |", ns.Text().c_str(), call.median / ns.median);
        else std::printf(" | |");
      }
      const auto& fair = reporter.wall[name + "/fair"];
      if (goal.xFair > 0 && call.has() && fair.has())
        std::printf(" x fair ≤ %.2f | %s |\n", goal.xFair, verdict(call.median <= goal.xFair * fair.median));
      else if (goal.bytesPerSecond > 0 && call.has())
        std::printf(" ≥ %.0f GB/s (%.2f GB/s) | %s |\n", goal.bytesPerSecond / 1e9,
                    kOneMiB / call.median, verdict(kOneMiB / call.median * 1e9 >= goal.bytesPerSecond));
      else
        std::printf(" | |\n");
    }
    std::printf("\n| pair | baseline | ns | CPU ns | case | ns | CPU ns | x ns | x CPU | goal | met |\n"
                "|---|---|---:|---:|---|---:|---:|---:|---:|---|---|\n");
    for (const Pair& p : pairs) {
      const auto &base = reporter.wall[p.baseline], &call = reporter.wall[p.call];
      const auto &baseCpu = reporter.cpu[p.baseline], &callCpu = reporter.cpu[p.call];
      const double xNs = base.has() ? call.median / base.median : 0;
      const double xCpu = baseCpu.has() ? callCpu.median / baseCpu.median : 0;
      std::string goal, met;
      bool ok = call.has() && base.has();
      if (p.goal.xNs > 0) goal += "x ns ≤ " + std::to_string(p.goal.xNs).substr(0, 4), ok = ok && xNs <= p.goal.xNs;
      if (p.goal.perSecond > 0)
        goal += "≥ " + std::to_string(static_cast<int>(p.goal.perSecond / 1e6)) + "M a second",
            ok = ok && call.median > 0 && 1e9 / call.median >= p.goal.perSecond;
      if (p.goal.xCpu > 0) goal += ", x CPU ≤ " + std::to_string(p.goal.xCpu).substr(0, 3), ok = ok && xCpu <= p.goal.xCpu;
      std::printf("| %s | %s | %s | %s | %s | %s | %s | %.2f | %.2f | %s | %s |\n", p.name.c_str(),
                  p.baseline.substr(p.name.size() + 1).c_str(), base.Text().c_str(), baseCpu.Text().c_str(),
                  p.call.substr(p.name.size() + 1).c_str(), call.Text().c_str(), callCpu.Text().c_str(),
                  xNs, xCpu, goal.c_str(), verdict(ok));
    }
  }
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}
