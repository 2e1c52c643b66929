// The demo host: one session over the chosen device (demo_device.h; by default the
// simulated camera through its C interface, camsim.h), with buffers of the sizes the SDK
// asks for; the fault the camera is set to; and the reporting every step shares.
#pragma once

#include <cstdint>
#include <cstdio>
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
  // `simulated` is the in-process camera behind `device`, or null for one elsewhere
  // (whose state the steps cannot show).
  DemoHost(bool trace, Fault misbehaviour, void* device, CamSim* simulated)
      : camera(simulated),
        fault(misbehaviour),
        trace_(trace),
        shortCommand_(293),
        shortResponse_(287),
        longCommand_(38),
        longResponse_(64 * 1024) {
    session.device = device;
    session.shortCommand = shortCommand_.data();
    session.shortCommandSize = static_cast<uint32_t>(shortCommand_.size());
    session.shortResponse = shortResponse_.data();
    session.shortResponseSize = static_cast<uint32_t>(shortResponse_.size());
    session.longCommand = longCommand_.data();
    session.longCommandSize = static_cast<uint32_t>(longCommand_.size());
    session.longResponse = longResponse_.data();
    session.longResponseSize = static_cast<uint32_t>(longResponse_.size());
    if (camera) ApplyFault(misbehaviour, camera);
  }
  DemoHost(const DemoHost&) = delete;
  DemoHost& operator=(const DemoHost&) = delete;

  CamSim* camera;
  CamSession session = {};
  const Fault fault;
  Answer answer = Answer::kNone;  // what the current operation's answer carries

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
    exchanges_ = camsim_exchanges(camera);
    session.exchangeStarted = 0;
  }

  // Prints the call and its result by name (with --trace, the command it sent and the
  // answer it got); true when the result is the one the header documents for this
  // operation with the camera as it is.
  bool Check(const std::string& call, HRESULT hr) const { return Check(call, hr, Expected()); }
  bool Check(const std::string& call, HRESULT hr, HRESULT expected) const;

  // The result documented for the current operation.
  HRESULT Expected() const { return ExpectedResult(fault, answer); }

 private:
  void Trace() const;

  bool trace_;
  uint32_t exchanges_ = 0;
  std::vector<uint8_t> shortCommand_, shortResponse_, longCommand_, longResponse_;
  std::vector<std::unique_ptr<camsdk_host::HostLibrary>> libraries_;
};

// One operation of the demo; returns false when the SDK did not behave as documented.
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

}  // namespace camsdk_demo
