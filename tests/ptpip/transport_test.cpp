// The PTP/IP transport against the simulated camera's responder on loopback: every
// operation gives what it gives in-process, the session's own operations, the escape's
// arguments, every network fault with its documented result and the connection's state
// afterwards, probes, events, connecting, and one device shared by two threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "loopback.h"
#include "testing/sdk.h"
#include "sim/ptpip/ptpip_link.h"

using namespace camsdk_ptpip_test;
using camsdk_test::BufferSizes;
using camsdk_test::TestSession;

namespace {

constexpr uint32_t kEscape = CAM_ESCAPE_PTP_VENDOR_COMMAND;

// Two cameras get the same fault, one called in-process and one over loopback, and the in-process
// outcome is the expected value. No result is written down here, so a change in the camera moves
// both sides together.
TEST(PtpIp, EveryOperationAsInProcess) {
  for (const CameraFault& fault : kCameraFaults) {
    SCOPED_TRACE(fault.name);
    Camera local = NewCamera();
    Loopback net;
    ASSERT_EQ(net.Connect(), S_OK);
    // Applied after the connection is up, so the handshake runs against a camera without the
    // fault.
    fault.apply(local.get());
    fault.apply(net.camera.get());
    TestSession inProcess(camsim_device(local.get()));
    TestSession overNetwork(camptpip_device(net.transport.get()));
    // The operations run one after the other on the same two sessions, so what one changes in a
    // camera is there for the next; the order must be the same on both sides.
    for (const Operation& op : Operations()) {
      SCOPED_TRACE(op.name);
      const Outcome expected = op.run(*inProcess.get());
      const Outcome got = op.run(*overNetwork.get());
      EXPECT_EQ(got.hr, expected.hr);
      EXPECT_EQ(got.records, expected.records);
      EXPECT_EQ(got.commandLength, expected.commandLength);
      EXPECT_EQ(got.responseLength, expected.responseLength);
      EXPECT_TRUE(overNetwork.GuardsIntact());
    }
    // Equal answers could still hide a write that arrived altered, so the cameras' states are
    // compared once the whole sequence has run.
    EXPECT_EQ(CameraState(net.camera.get()), CameraState(local.get()));
    // A camera's own fault is an answer, not a broken connection, so the status stays S_OK in each
    // round.
    EXPECT_EQ(camptpip_status(net.transport.get()), S_OK);
  }
}

TEST(PtpIp, AnswerTooLongForTheBufferIsDrainedAndInSync) {
  Camera local = NewCamera();
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  BufferSizes small;
  small.longResponse = 64;  // the movie group's answer is longer
  TestSession inProcess(camsim_device(local.get()), small);
  TestSession overNetwork(camptpip_device(net.transport.get()), small);
  const Operation& movie = Operations()[6];
  const Outcome expected = movie.run(*inProcess.get());
  // The expected code is pinned before the comparison below, which would also pass if both sides
  // failed alike for another reason.
  EXPECT_EQ(expected.hr, CAMPTPIP_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(movie.run(*overNetwork.get()), expected);
  EXPECT_TRUE(overNetwork.GuardsIntact());
  EXPECT_EQ(camptpip_status(net.transport.get()), S_OK);
  EXPECT_EQ(Operations()[0].run(*overNetwork.get()).hr, S_OK);  // in sync: the next one runs
}

TEST(PtpIp, SessionOperations) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  void* device = camptpip_device(net.transport.get());
  Raw r;
  // GetDeviceInfo: standard version 1.00 first, the operations among what follows.
  ASSERT_EQ(Call(device, 0x1001, {}, 3, r), S_OK);
  EXPECT_EQ(r.code, 0x2001);
  // OpenSession, sent on connecting, carried transaction ID 0, so the first operation of the
  // caller gets 1.
  EXPECT_EQ(r.transactionId, 1u);
  ASSERT_GE(r.data.size(), 2u);
  // The first two data bytes are one little-endian number: 100 stands for version 1.00.
  EXPECT_EQ(r.data[0] | r.data[1] << 8, 100);
  // The returned length counts the 30-byte header in front of the data, so an answer without data
  // has length 30.
  EXPECT_EQ(r.actual, 30 + r.data.size());

  struct Step {
    uint16_t opCode;
    std::vector<uint32_t> params;
    uint16_t response;
  } steps[] = {
      {0x9999, {}, 0x2005},        // not an operation of this camera
      {0x1002, {1}, 0x201E},       // the transport's session is open
      {0x1003, {}, 0x2001},        // CloseSession
      {0x9012, {}, 0x2003},        // outside a session
      {0x1001, {}, 0x2001},        // GetDeviceInfo still answers
      {0x1002, {7}, 0x2001},       // a new session
      {0x9012, {}, 0x2001},        // and the camera answers again
  };
  // GetDeviceInfo above used ID 1, so the seven steps must carry 2 to 8. Refused operations take
  // an ID too, and neither CloseSession nor the new session starts the count again.
  uint32_t id = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.opCode);
    // The call succeeds whenever the camera answers, even with a refusal such as 0x2005; the
    // camera's verdict is in the response code, checked next.
    ASSERT_EQ(Call(device, s.opCode, s.params, 3, r), S_OK);
    EXPECT_EQ(r.code, s.response);
    EXPECT_EQ(r.transactionId, ++id);  // one more per operation
  }
  // GetDeviceInfo (the transport's on connecting, and the one above), 0x9999 and the last
  // group 1 read reached the camera.
  EXPECT_EQ(camsim_exchanges(net.camera.get()), 4u);
}

TEST(PtpIp, EscapeArgumentsAreCheckedBeforeAnythingIsSent) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  auto* d = static_cast<CamEscapeDevice*>(camptpip_device(net.transport.get()));
  std::vector<uint8_t> in(38, 0), out(64, 0);
  // Bytes 0 and 1 hold operation code 0x9012, low byte first. Each call below spoils one thing, so
  // its result can be traced to that argument.
  in[0] = 0x12;
  in[1] = 0x90;
  in[34] = 3;
  uint32_t actual = 0;
  EXPECT_EQ(d->lpVtbl->Escape(d, 0x101, in.data(), 38, out.data(), 64, &actual), E_NOTIMPL);
  EXPECT_EQ(d->lpVtbl->Escape(d, kEscape, in.data(), 37, out.data(), 64, &actual), E_INVALIDARG);
  EXPECT_EQ(d->lpVtbl->Escape(d, kEscape, nullptr, 38, out.data(), 64, &actual), E_INVALIDARG);
  EXPECT_EQ(d->lpVtbl->Escape(d, kEscape, in.data(), 38, nullptr, 64, &actual), E_INVALIDARG);
  EXPECT_EQ(d->lpVtbl->Escape(d, kEscape, in.data(), 38, out.data(), 64, nullptr), E_INVALIDARG);
  // 29 bytes is one short of the header that precedes any data, so not even an empty answer would
  // fit.
  EXPECT_EQ(d->lpVtbl->Escape(d, kEscape, in.data(), 38, out.data(), 29, &actual),
            CAMPTPIP_E_INSUFFICIENT_BUFFER);
  in[30] = 6;  // NumParams above 5
  EXPECT_EQ(d->lpVtbl->Escape(d, kEscape, in.data(), 38, out.data(), 64, &actual), E_INVALIDARG);
  // The camera counted no exchange, which shows that the checks ran on the host; a rejected
  // argument also leaves the connection usable.
  EXPECT_EQ(camsim_exchanges(net.camera.get()), 0u);
  EXPECT_EQ(camptpip_status(net.transport.get()), S_OK);
  // The pointer starts as its own address, so the null check below proves that the failed call
  // cleared it.
  void* object = &object;
  EXPECT_EQ(d->lpVtbl->QueryInterface(d, nullptr, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

// Each network fault of the responder, the result it gives, and the state it leaves.
struct NetworkCase {
  const char* name;
  uint32_t fault;
  size_t operation;  // index into Operations()
  // Checked twice: as the result of the faulted call and as the connection's status after it.
  HRESULT expected;
};
// Positions in the list that Operations() returns. Reordering that list would silently point the
// cases below at other operations.
constexpr size_t kSnap = 0, kClock = 1, kMovieGroup = 6, kFiles = 9;
constexpr NetworkCase kNetworkCases[] = {
    {"close mid-data, read", CAMSIM_NET_CLOSE_MID_DATA, kMovieGroup, CAMPTPIP_E_CLOSED},
    {"close mid-response, write", CAMSIM_NET_CLOSE_MID_DATA, kSnap, CAMPTPIP_E_CLOSED},
    {"stall mid-data, read", CAMSIM_NET_STALL, kFiles, CAMPTPIP_E_TIMEOUT},
    {"stall mid-response, write", CAMSIM_NET_STALL, kSnap, CAMPTPIP_E_TIMEOUT},
    {"length below 8", CAMSIM_NET_SHORT_LENGTH, kSnap, CAMPTPIP_E_PROTOCOL},
    {"length beyond the bound", CAMSIM_NET_HUGE_LENGTH, kMovieGroup, CAMPTPIP_E_PROTOCOL},
    {"wrong transaction ID, read", CAMSIM_NET_WRONG_TRANSACTION, kMovieGroup, CAMPTPIP_E_PROTOCOL},
    {"wrong transaction ID, write", CAMSIM_NET_WRONG_TRANSACTION, kSnap, CAMPTPIP_E_PROTOCOL},
    {"more data than announced, read", CAMSIM_NET_OVERRUN, kFiles, CAMPTPIP_E_PROTOCOL},
    {"data where none belongs, write", CAMSIM_NET_OVERRUN, kSnap, CAMPTPIP_E_PROTOCOL},
};

TEST(PtpIp, NetworkFaultsBreakTheConnectionUntilReconnect) {
  for (const NetworkCase& c : kNetworkCases) {
    SCOPED_TRACE(c.name);
    const Operation& op = Operations()[c.operation];
    // The records a failed call leaves: as they were before it.
    Camera failing = NewCamera();
    // A call that fails in-process leaves the records as a failed call should, which gives the
    // network cases a reference to compare with.
    camsim_fault_escape_result(failing.get(), E_FAIL);
    TestSession untouched(camsim_device(failing.get()));
    const std::vector<uint8_t> recordsBefore = op.run(*untouched.get()).records;

    Loopback net;
    ASSERT_EQ(net.Connect(), S_OK);
    // The stall cases wait this long, in milliseconds, before they end; it also sets the scale for
    // the 500 ms check further down.
    ASSERT_EQ(camptpip_set_timeout(net.transport.get(), 1000), S_OK);
    TestSession session(camptpip_device(net.transport.get()));
    camsim_fault_network(net.camera.get(), c.fault);
    const Outcome got = op.run(*session.get());
    EXPECT_EQ(got.hr, c.expected);
    EXPECT_EQ(got.records, recordsBefore);
    EXPECT_EQ(got.responseLength, 0u);
    EXPECT_TRUE(session.GuardsIntact());
    EXPECT_EQ(camptpip_status(net.transport.get()), c.expected);

    // Broken: every call fails at once with the same result, without the network.
    const uint32_t exchanges = camsim_exchanges(net.camera.get());
    const auto start = std::chrono::steady_clock::now();
    // A snap is tried whatever operation met the fault, since the stored result belongs to the
    // connection and not to the call that failed.
    EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, c.expected);
    CamPtpIpEvent event;
    EXPECT_EQ(camptpip_read_event(net.transport.get(), &event, 0), c.expected);
    // Half the 1000 ms timeout: a call that waited for the camera instead of returning the stored
    // result would run past it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(camsim_exchanges(net.camera.get()), exchanges);

    // A reconnect mends it, and the same device pointer works again.
    camsim_clear_faults(net.camera.get());
    // The fault is cleared first, so that the reconnect and the operation after it meet a camera
    // that behaves.
    ASSERT_EQ(camptpip_reconnect(net.transport.get()), S_OK);
    EXPECT_EQ(camptpip_status(net.transport.get()), S_OK);
    // The session was built on the device pointer before the fault and is not rebuilt, so this
    // shows that the pointer outlives the broken connection.
    EXPECT_EQ(op.run(*session.get()).hr, S_OK);
  }
}

TEST(PtpIp, InitFailIsRefusedAndLeavesNothingOpen) {
  Loopback net;
  camsim_fault_network(net.camera.get(), CAMSIM_NET_INIT_FAIL);
  EXPECT_EQ(net.Connect(), CAMPTPIP_E_INIT_FAIL);
  // A first connect that fails hands out no transport, unlike the failed reconnect below, which
  // keeps the transport and records the failure as its status.
  EXPECT_EQ(net.transport, nullptr);
  camsim_clear_faults(net.camera.get());
  ASSERT_EQ(net.Connect(), S_OK);
  camsim_fault_network(net.camera.get(), CAMSIM_NET_INIT_FAIL);
  EXPECT_EQ(camptpip_reconnect(net.transport.get()), CAMPTPIP_E_INIT_FAIL);
  EXPECT_EQ(camptpip_status(net.transport.get()), CAMPTPIP_E_INIT_FAIL);
  // The device can still be fetched from a transport whose reconnect failed; its operations return
  // the stored result until a later reconnect succeeds.
  TestSession session(camptpip_device(net.transport.get()));
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, CAMPTPIP_E_INIT_FAIL);
  camsim_clear_faults(net.camera.get());
  EXPECT_EQ(camptpip_reconnect(net.transport.get()), S_OK);
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, S_OK);
}

TEST(PtpIp, ProbesAreAnsweredOnBothConnections) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  camsim_fault_network(net.camera.get(), CAMSIM_NET_PROBE);
  TestSession session(camptpip_device(net.transport.get()));
  for (size_t op : {kSnap, kMovieGroup, kFiles}) EXPECT_EQ(Operations()[op].run(*session.get()).hr, S_OK);
  // Three operations with a probe on each of the two connections make 3 x 2 = 6 responses.
  EXPECT_EQ(camsim_server_probe_responses(net.server.get()), 6u);
  EXPECT_EQ(camptpip_status(net.transport.get()), S_OK);
}

TEST(PtpIp, EventsTheQueueCannotHoldWaitWithTheConnection) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  camsim_fault_network(net.camera.get(), CAMSIM_NET_EVENTS);
  TestSession session(camptpip_device(net.transport.get()));
  constexpr uint32_t kSent = 3 * CAMPTPIP_EVENT_QUEUE_CAPACITY;
  // Clock adjustments: a snap also raises the camera's own capture events.
  for (uint32_t i = 0; i < kSent; ++i) ASSERT_EQ(Operations()[kClock].run(*session.get()).hr, S_OK);

  // Three queues' worth, and the first is read only now: every one comes, in order.
  std::vector<CamPtpIpEvent> got;
  CamPtpIpEvent event;
  while (got.size() <= kSent && camptpip_read_event(net.transport.get(), &event, 1000) == S_OK)
    got.push_back(event);
  EXPECT_EQ(camptpip_dropped_events(net.transport.get()), 0u);
  ASSERT_EQ(got.size(), kSent);
  for (uint32_t i = 0; i < kSent; ++i) {
    EXPECT_EQ(got[i].code, 0xC001);
    EXPECT_EQ(got[i].numParams, 1u);
    EXPECT_EQ(got[i].params[0], i + 1);
    EXPECT_EQ(got[i].transactionId, got[i].params[0]);  // operation n carried transaction n
  }
  EXPECT_EQ(camptpip_read_event(net.transport.get(), &event, 0), S_FALSE);
}

TEST(PtpIp, Connecting) {
  // Starts as a non-null value, so the first null check in the loop proves that a rejected address
  // clears the output.
  CamPtpIp* t = reinterpret_cast<CamPtpIp*>(&t);
  // These cover an empty address, ports that are missing, zero, one above the 16-bit limit or
  // followed by a letter, brackets left open, empty or followed by stray text, and a space in the
  // host name.
  for (const char* bad : {"", "host:", "host:0", "host:65536", "host:12x", "[::1", "[::1]x",
                          "[::1]:", "a b:15740", "[]:15740"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(camptpip_connect(bad, 0, &t), E_INVALIDARG);
    EXPECT_EQ(t, nullptr);
  }
  EXPECT_EQ(camptpip_connect(nullptr, 0, &t), E_INVALIDARG);
  EXPECT_EQ(camptpip_connect("127.0.0.1", 0, nullptr), E_INVALIDARG);

  {  // a name, resolved
    Loopback net;
    CamPtpIp* named = nullptr;
    const std::string address = "localhost:" + std::to_string(camsim_server_port(net.server.get()));
    EXPECT_EQ(camptpip_connect(address.c_str(), 0, &named), S_OK);
    camptpip_close(named);
  }
  {  // IPv6, when this machine has ::1
    Camera camera = NewCamera();
    Server server(camsim_listen(camera.get(), "::1", 0), camsim_server_stop);
    // Where listening on ::1 fails, the server is null and this part is skipped, so the test still
    // passes on a machine without IPv6.
    if (server) {
      CamPtpIp* v6 = nullptr;
      const std::string address = "[::1]:" + std::to_string(camsim_server_port(server.get()));
      EXPECT_EQ(camptpip_connect(address.c_str(), 0, &v6), S_OK);
      TestSession session(camptpip_device(v6));
      EXPECT_EQ(Operations()[kMovieGroup].run(*session.get()).hr, S_OK);
      camptpip_close(v6);
    }
  }
  std::string freePort;
  {
    Loopback net;
    // The address is kept while the server is stopped at the end of the block, which yields a port
    // that was just in use and now has no listener.
    freePort = net.address();
  }  // stopped: nothing listens there now
  EXPECT_EQ(camptpip_connect(freePort.c_str(), 0, &t), CAMPTPIP_E_CONNECT_REFUSED);
  EXPECT_EQ(t, nullptr);

  // A listener that never answers Init Command: the connect timeout ends the wait.
  camsim::SocketsInUse sockets;
  camsim::Link silent;
  uint16_t port = 0;
  std::string error;
  // The system completes the TCP connection from the listen backlog although nothing accepts it,
  // so the wait happens in the handshake and not in the connect.
  ASSERT_TRUE(camsim::Link::Listen("127.0.0.1", 0, silent, port, error)) << error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(camptpip_connect(("127.0.0.1:" + std::to_string(port)).c_str(), 300, &t),
            CAMPTPIP_E_TIMEOUT);
  // Ten times the 300 ms limit, which leaves room for a slow machine but still catches a wait
  // without end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(t, nullptr);
}

TEST(PtpIp, OneDeviceSharedByTwoThreads) {
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  void* device = camptpip_device(net.transport.get());
  camsdk_test::SnapCommand();  // the libraries are loaded before the threads start
  camsdk_test::GetCamDataGroupMovie();
  constexpr int kRounds = 100;
  // Each thread has its own session, and so its own buffers, over the one device; what they share
  // is the transport beneath.
  auto work = [device](int* failures) {
    TestSession session(device);
    for (int i = 0; i < kRounds; ++i)
      for (size_t op : {kSnap, kMovieGroup}) *failures += Operations()[op].run(*session.get()).hr != S_OK;
  };
  // One counter per thread, read after both joins, so the counting needs no lock.
  int failures[2] = {0, 0};
  std::thread a(work, &failures[0]), b(work, &failures[1]);
  a.join();
  b.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
  // Two threads with 100 snaps each must give exactly 200 at the camera; a lost or repeated
  // request would change the count even if the calls reported success.
  EXPECT_EQ(camsim_snap_count(net.camera.get()), 2u * kRounds);
}

}  // namespace

// The host's cancel: a stalled exchange ends within a few milliseconds of it, not at its
// timeout, and breaks the connection; an operation that begins while it is raised sends
// nothing and leaves the connection in sync; lowered, operations run again.
TEST(PtpIp, CancelEndsAStalledWaitAtOnce) {
  using namespace std::chrono;
  Loopback net;
  ASSERT_EQ(net.Connect(), S_OK);
  ASSERT_EQ(camptpip_set_timeout(net.transport.get(), 30000), S_OK);
  TestSession session(camptpip_device(net.transport.get()));
  const Operation& files = Operations()[kFiles];

  camsim_fault_network(net.camera.get(), CAMSIM_NET_STALL);
  steady_clock::time_point cancelled;
  std::thread host([&] {
    std::this_thread::sleep_for(milliseconds(200));
    cancelled = steady_clock::now();
    camptpip_set_cancel(net.transport.get(), 1);
  });
  const Outcome got = files.run(*session.get());
  const auto ended = steady_clock::now();
  host.join();
  EXPECT_EQ(got.hr, CAMPTPIP_E_CANCELLED);
  EXPECT_LT(ended - cancelled, seconds(3));  // the timeout is 30 s
  EXPECT_EQ(camptpip_status(net.transport.get()), CAMPTPIP_E_CANCELLED);
  EXPECT_STREQ(CamPtpIpResultName(got.hr), "CAMPTPIP_E_CANCELLED");

  // A reconnect gives up too while it is raised; lowered, it mends the connection.
  camsim_clear_faults(net.camera.get());
  EXPECT_EQ(camptpip_reconnect(net.transport.get()), CAMPTPIP_E_CANCELLED);
  ASSERT_EQ(camptpip_set_cancel(net.transport.get(), 0), S_OK);
  ASSERT_EQ(camptpip_reconnect(net.transport.get()), S_OK);
  // Raised between operations: the next gives up before it sends anything, in sync.
  ASSERT_EQ(camptpip_set_cancel(net.transport.get(), 1), S_OK);
  const uint32_t exchanges = camsim_exchanges(net.camera.get());
  EXPECT_EQ(Operations()[kSnap].run(*session.get()).hr, CAMPTPIP_E_CANCELLED);
  EXPECT_EQ(camsim_exchanges(net.camera.get()), exchanges);
  EXPECT_EQ(camptpip_status(net.transport.get()), S_OK);
  CamPtpIpEvent event;
  EXPECT_EQ(camptpip_read_event(net.transport.get(), &event, 0), S_FALSE);  // events go on

  ASSERT_EQ(camptpip_set_cancel(net.transport.get(), 0), S_OK);
  EXPECT_EQ(files.run(*session.get()).hr, S_OK);
  EXPECT_EQ(camptpip_set_cancel(nullptr, 1), E_INVALIDARG);
}
