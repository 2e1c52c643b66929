// The demo host: one session over the simulated camera (through its C interface,
// camsim.h), with buffers of the sizes the SDK asks for; the fault the camera is set to;
// and the reporting every step shares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camsdk.h"
#include "camsim.h"
#include "host_library.h"
#include "result_names.h"

namespace camsdk_demo {

// What the camera's answer to an operation carries besides its response code.
enum class Answer {
  kNone,       // nothing: the writes
  kGroup1,     // the group 1 block, with its checksum
  kTagList,    // a tag block, with its checksum
  kFileTable,  // the file information table, without a checksum
};

// How the simulated camera is made to misbehave (--fault).
struct Fault {
  enum Kind { kNone, kRefuse, kFail, kMalformed, kChecksum } kind = kNone;
  uint32_t value = 0;  // the response code of kRefuse, the HRESULT of kFail
};

// Reads a --fault argument ("refuse", "refuse=0x2002", "fail=0x80004005", "malformed",
// "checksum"); false when it names no fault.
bool ParseFault(const std::string& text, Fault& fault);

// Sets the camera's switches for `fault`.
void ApplyFault(const Fault& fault, CamSim* camera);

// The result the header documents for an operation whose answer carries `answer`, with
// the camera misbehaving as `fault` says.
HRESULT ExpectedResult(const Fault& fault, Answer answer);

// A line saying why a spoilt answer made no difference to this operation, or null.
const char* Unaffected(const Fault& fault, Answer answer);

class DemoHost {
 public:
  DemoHost(bool trace, Fault misbehaviour) : DemoHost(trace, misbehaviour, camsim_create()) {
    session.device = camsim_device(camera);
    ApplyFault(misbehaviour, camera);
  }
  // A session over a real camera (`device`, its IWiaItemExtras): the demo prints what
  // each call returns and what came back, but has no simulated camera to judge it by.
  DemoHost(bool trace, void* device) : DemoHost(trace, Fault{}, nullptr) {
    session.device = device;
  }
  ~DemoHost() {
    if (camera) camsim_destroy(camera);
  }
  DemoHost(const DemoHost&) = delete;
  DemoHost& operator=(const DemoHost&) = delete;

  CamSim* camera;  // null for a real camera
  CamSession session = {};
  const Fault fault;
  Answer answer = Answer::kNone;  // what the current operation's answer carries

  // False for a real camera, whose state the demo cannot read back.
  bool Simulated() const { return camera != nullptr; }

  // Loads library `name` and finds `symbol` in it; prints why when it cannot.
  template <class Function>
  Function Load(const char* name, const char* symbol) {
    libraries_.emplace_back(new camsdk_host::HostLibrary(name));
    Function f = libraries_.back()->Find<Function>(symbol);
    if (!f) std::printf("  cannot load %s: %s\n", name, libraries_.back()->error().c_str());
    return f;
  }

  // Call this before each call of the SDK, and Check after it.
  void Before() {
    exchanges_ = camera ? camsim_exchanges(camera) : 0;
    session.exchangeStarted = 0;  // set again by an exchange that goes ahead
  }

  // Prints the call and its result by name (with --trace, the command it sent and the
  // answer it got); true when the result is the one the header documents for this
  // operation with the simulated camera as it is, or for a real camera the one a
  // well-behaved camera gives (S_OK, or the SDK's refusal of a bad argument).
  bool Check(const std::string& call, HRESULT hr) const { return Check(call, hr, Expected()); }
  bool Check(const std::string& call, HRESULT hr, HRESULT expected) const;

  // The recorded size of the response buffer of the pair the last call used.
  uint32_t ResponseSize() const {
    return session.longPairInUse ? session.longResponseSize : session.shortResponseSize;
  }

  // The result documented for the current operation.
  HRESULT Expected() const { return ExpectedResult(fault, answer); }

 private:
  // The buffers of the session, of the sizes the SDK asks for.
  DemoHost(bool trace, Fault misbehaviour, CamSim* simulated)
      : camera(simulated),
        fault(misbehaviour),
        trace_(trace),
        shortCommand_(CAM_SHORT_COMMAND_MIN_SIZE),
        shortResponse_(CAM_SHORT_RESPONSE_MIN_SIZE),
        longCommand_(CAM_LONG_COMMAND_MIN_SIZE),
        longResponse_(64 * 1024) {
    CamSessionInit(&session, nullptr, shortCommand_.data(), Size(shortCommand_),
                   shortResponse_.data(), Size(shortResponse_), longCommand_.data(),
                   Size(longCommand_), longResponse_.data(), Size(longResponse_));
  }

  void Trace() const;
  static uint32_t Size(const std::vector<uint8_t>& buffer) {
    return static_cast<uint32_t>(buffer.size());
  }

  bool trace_;
  uint32_t exchanges_ = 0;
  std::vector<uint8_t> shortCommand_, shortResponse_, longCommand_, longResponse_;
  std::vector<std::unique_ptr<camsdk_host::HostLibrary>> libraries_;
};

// One operation of the demo; returns false when the SDK did not behave as documented
// (on a real camera: when a call failed).
using Step = bool (*)(DemoHost& host);

bool DemoSnap(DemoHost& host);
bool DemoClock(DemoHost& host);
bool DemoSetGroup1(DemoHost& host);
bool DemoGetGroup1(DemoHost& host);
bool DemoSetGroup2(DemoHost& host);
bool DemoSetGroup4(DemoHost& host);
bool DemoMovieGroup(DemoHost& host);
bool DemoConfigList(DemoHost& host);
bool DemoFocusGroup(DemoHost& host);
bool DemoFileInfo(DemoHost& host);

// Exit statuses of the demo beyond 0 (as documented), 1 (not as documented) and 2
// (usage): no camera was found; the camera cannot be reached (WIA is missing or failed,
// or the PTP/IP camera does not answer).
inline constexpr int kExitNoCamera = 3;
inline constexpr int kExitCannotReach = 4;

// A real camera through WIA (demo_wia.cpp). ParseWiaDevice reads a --device argument
// "wia" or "wia:ID" (false for any other); ListWiaDevices prints the cameras WIA finds;
// WithWiaCamera opens camera `id` (empty: the first found), gives its IWiaItemExtras to
// `run` and closes it. Both return the demo's exit status, printing each failure with
// its meaning; off Windows they say that WIA exists only there.
bool ParseWiaDevice(const std::string& text, std::string& id);
int ListWiaDevices();
int WithWiaCamera(const std::string& id, const std::function<int(void* device)>& run);
// objects, --download and --tether on WIA camera `id`: through camwia's items, transfers
// and events (demo_objects.h's request; its handles are the listing's item numbers).
struct ObjectsRequest;
int RunWiaObjects(const std::string& id, const ObjectsRequest& request);

}  // namespace camsdk_demo
