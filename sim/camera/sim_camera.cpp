/*
 * Answers PTP commands from a table of handlers and packs the answers for the in-process escape.
 * Escape turns the caller's buffer into a Command and calls Respond, the same entry PtpSession
 * uses; Respond records the command, has Answer run the matching handler, then applies the faults.
 * Handlers leave response parameters in responseParams, which must be read before the next Respond
 * clears them. Events take a separate path: Raise numbers them into a bounded log, and each reader
 * keeps its own count of those seen.
 */
#include "sim/camera/sim_camera.h"

#include <cstring>

#include "sim/camera/handlers.h"
#include "sim/le.h"

namespace camsim {
namespace {

// The escape's command and answer as the camera reads and writes them, with its own
// offsets (it takes none from camsdk.h, so a field misplaced there shows in a round trip):
//   command: operation code (2) at 0, 5 parameters (4 each) at 10, their count (4) at 30,
//            the next phase (4) at 34, the data phase from 38
//   answer:  response code (2) at 0, 5 parameters (4 each) at 10, the read data from 30
// The escape's code is the public constant every driver of the escape answers to.
constexpr uint32_t kEscapePtpVendorCommand = CAM_ESCAPE_PTP_VENDOR_COMMAND;
constexpr uint32_t kParamsAt = 10, kMaxParams = 5;
constexpr uint32_t kNumParamsAt = 30, kNextPhaseAt = 34;
constexpr uint32_t kCommandHeader = 38;
constexpr uint32_t kResponseHeader = 30;
constexpr uint32_t kNextPhaseRead = 3;
constexpr uint32_t kNextPhaseWrite = 4;
// An operation without a data phase: NextPhase 5, or 3 as PTP/IP's request, which cannot
// tell a read from no data at all, arrives.
constexpr uint32_t kNoDataOut = 0;
constexpr HRESULT kInsufficientBuffer = static_cast<HRESULT>(0x8007007A);

struct Route {
  uint16_t opCode;
  uint32_t nextPhase;
  Handler handler;
};

// Answer stops at the first row with a matching code, so a second row for the same code would
// never run. OperationCodes reports these rows in this order.
constexpr Route kRoutes[] = {
    {0x9012, kNextPhaseRead, GetGroup1},
    {0x9016, kNextPhaseWrite, SetGroup1},
    {0x9017, kNextPhaseWrite, SetGroup2},
    {0x9019, kNextPhaseWrite, SetClock},
    {0x901B, kNextPhaseWrite, Snap},
    {0x9024, kNextPhaseWrite, SetGroup4},
    {0x9032, kNextPhaseWrite, SetFocusGroup},
    {0x9033, kNextPhaseRead, GetMovieGroup},
    {0x9035, kNextPhaseRead, GetConfigList},
    {0x9036, kNextPhaseRead, ListFiles},
    {kGetDeviceInfo, kNextPhaseRead, GetDeviceInfo},
    {0x1004, kNextPhaseRead, GetStorageIds},
    {0x1005, kNextPhaseRead, GetStorageInfo},
    {0x1006, kNoDataOut, GetNumObjects},
    {0x1007, kNextPhaseRead, GetObjectHandles},
    {0x1008, kNextPhaseRead, GetObjectInfo},
    {0x1009, kNextPhaseRead, GetObject},
    {0x100A, kNextPhaseRead, GetThumb},
    {0x100B, kNoDataOut, DeleteObject},
    {0x100E, kNoDataOut, InitiateCapture},
    {0x1014, kNextPhaseRead, GetPropertyDesc},
    {0x1015, kNextPhaseRead, GetPropertyValue},
    {0x1016, kNextPhaseWrite, SetPropertyValue},
    {0x101B, kNextPhaseRead, GetPartialObject},
};

// Read and write routes need the exact phase: 0x1004 sent with 5 does not fit, while 0x1006 fits
// with 3 or 5.
bool PhaseFits(uint32_t routed, uint32_t sent) {
  return routed == kNoDataOut ? sent == kNextPhaseRead || sent == 5 : routed == sent;
}

HRESULT NotImplemented(CamEscapeDevice*, const void*, void**) { return E_NOINTERFACE; }
// A constant count: the device is a member of SimCamera, so references taken or released by a host
// do not affect its lifetime.
uint32_t NoReference(CamEscapeDevice*) { return 1; }
HRESULT NoErrorInfo(CamEscapeDevice*, void**) { return E_FAIL; }

// The caller must have checked that inSize is at least kCommandHeader; at exactly 38 the data is
// empty. All five parameters are read whatever the count says, and the count is kept as sent.
Command Parse(const uint8_t* in, uint32_t inSize) {
  Command c;
  c.opCode = static_cast<uint16_t>(Le(in, 2));
  for (uint32_t i = 0; i < kMaxParams; ++i) c.params[i] = Le(in + kParamsAt + 4 * i, 4);
  c.numParams = Le(in + kNumParamsAt, 4);
  c.nextPhase = Le(in + kNextPhaseAt, 4);
  c.data.assign(in + kCommandHeader, in + inSize);
  return c;
}

}  // namespace

SimCamera::SimCamera() {
  static constexpr CamEscapeDeviceVtbl kTable = {NotImplemented, NoReference, NoReference,
                                                 NoErrorInfo, Escape};
  // The device points back at this object, which is why the camera cannot be copied: a copy's
  // device would still lead to the first camera.
  device_ = {&kTable, this};
}

uint16_t SimCamera::Answer(const Command& command, std::vector<uint8_t>& readData) {
  for (const Route& route : kRoutes) {
    if (route.opCode != command.opCode) continue;
    // A known operation with the wrong phase is a general error, and its handler does not run;
    // only an unknown code falls through to "not supported".
    if (!PhaseFits(route.nextPhase, command.nextPhase)) return kGeneralError;
    return route.handler(*this, command, readData);
  }
  return kOperationNotSupported;
}

uint16_t SimCamera::Respond(const Command& command, std::vector<uint8_t>& readData,
                            std::optional<Contents>* contents) {
  ++exchanges;
  lastCommand = command;
  responseParams.clear();
  if (contents) contents->reset();
  // Set only around Answer, so that AnswerContents called outside Respond appends bytes instead of
  // writing through a stale pointer.
  contents_ = contents;
  uint16_t responseCode = Answer(command, readData);
  contents_ = nullptr;
  // Replaces only the code. The handler has already run, so a Snap answered with a fault code may
  // still have taken its picture.
  if (faults.responseCode) responseCode = *faults.responseCode;
  if (contents && *contents && faults.answer == AnswerFault::kCut)
    (*contents)->count /= 2;  // the first half of the read data, as SpoilAnswer cuts
  SpoilAnswer(faults.answer, command.opCode, readData);
  return responseCode;
}

void SimCamera::AnswerContents(uint32_t handle, uint64_t offset, uint64_t count,
                               std::vector<uint8_t>& readData) {
  if (contents_ && readData.empty()) {
    *contents_ = Contents{handle, offset, count};
    return;
  }
  AppendObjectBytes(handle, offset, count, readData);
}

void SimCamera::Raise(const SimEvent& event) {
  // Dropping the oldest keeps the log equal to the latest events without a gap, which the index
  // arithmetic in NextEvent and EventsAfter relies on.
  if (eventLog_.size() == kEventLog) eventLog_.erase(eventLog_.begin());
  eventLog_.push_back(event);
  ++eventsRaised_;
}

void SimCamera::Tick(std::chrono::steady_clock::time_point now) {
  CaptureBehaviour& b = faults.capture;
  if (b.completeEveryMs == 0 || now < b.completeFrom) return;
  // Counted from the timer's start, not from the last call, so irregular calls do not drift: at
  // 100 ms, 250 ms after the start, 2 are due in all.
  const uint64_t due = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - b.completeFrom).count() / b.completeEveryMs);
  // Skips what the log could not hold: with 1000 due and 100 raised, the count jumps to 744 and
  // 256 events follow.
  if (due - b.completesRaised > kEventLog) b.completesRaised = due - kEventLog;
  for (; b.completesRaised < due; ++b.completesRaised) Raise({kCaptureComplete, 0, {}, 0});
}

std::optional<SimEvent> SimCamera::NextEvent(uint64_t& seen) const {
  const uint64_t first = eventsRaised_ - eventLog_.size();
  // A reader that fell behind resumes at the oldest event kept. After 300 events the log holds 45
  // to 300 and first is 44, so seen = 10 becomes 44, event 45 is returned and seen ends at 45.
  if (seen < first) seen = first;
  if (seen >= eventsRaised_) return std::nullopt;
  return eventLog_[seen++ - first];
}

uint64_t SimCamera::EventsAfter(uint64_t seen, std::vector<SimEvent>& out) const {
  const uint64_t first = eventsRaised_ - eventLog_.size();  // the number before the oldest kept
  for (uint64_t n = seen > first ? seen : first; n < eventsRaised_; ++n)
    out.push_back(eventLog_[n - first]);
  return eventsRaised_;
}

std::vector<uint16_t> SimCamera::OperationCodes() {
  std::vector<uint16_t> codes;
  for (const Route& route : kRoutes) codes.push_back(route.opCode);
  return codes;
}

HRESULT SimCamera::Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
                          uint8_t* out, uint32_t outSize, uint32_t* actual) {
  // self is the address device() gave out, that of a Device whose first member is the table
  // pointer callers expect.
  SimCamera& camera = *reinterpret_cast<Device*>(self)->owner;
  if (code != kEscapePtpVendorCommand || !in || inSize < kCommandHeader || !out || !actual)
    return E_INVALIDARG;
  std::vector<uint8_t> readData;
  const uint16_t responseCode = camera.Respond(Parse(in, inSize), readData);

  const Faults& faults = camera.faults;
  // Checked after Respond, so the command has taken effect even when the call fails. A success
  // code set here does not stop the answer; it is returned at the end.
  if (faults.escapeResult && FAILED(*faults.escapeResult)) {
    *actual = faults.reportedCount.value_or(0);
    return *faults.escapeResult;
  }
  // Like a driver, refuse an answer that does not fit the buffer offered.
  if (outSize < kResponseHeader || readData.size() > outSize - kResponseHeader) {
    *actual = faults.reportedCount.value_or(0);
    // The header size is compared first so that the subtraction cannot wrap. The command has
    // already been carried out, so repeating it with a larger buffer runs it a second time.
    return kInsufficientBuffer;
  }
  // Zeroes the parameters the response does not set and the header bytes between the code and the
  // parameters.
  std::memset(out, 0, kResponseHeader);
  out[0] = static_cast<uint8_t>(responseCode);
  out[1] = static_cast<uint8_t>(responseCode >> 8);
  for (size_t i = 0; i < camera.responseParams.size() && i < kMaxParams; ++i)
    for (size_t b = 0; b < 4; ++b)
      out[kParamsAt + 4 * i + b] = static_cast<uint8_t>(camera.responseParams[i] >> (8 * b));
  if (!readData.empty()) std::memcpy(out + kResponseHeader, readData.data(), readData.size());
  *actual = faults.reportedCount.value_or(kResponseHeader + static_cast<uint32_t>(readData.size()));
  return faults.escapeResult.value_or(S_OK);
}

}  // namespace camsim
