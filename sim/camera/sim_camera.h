// The simulated camera: the camera's side of the wire. A host puts device() in
// CamSession.device; every exchange is then answered from the camera's own state.
//
// It shares no code with the SDK's core or codecs (it has its own small encoder and
// decoder), so a round trip through it checks the SDK's codecs rather than mirroring
// their faults.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "camsdk.h"
#include "sim/camera/ptp_codes.h"
#include "sim/camera/tag_lists.h"
#include "sim/camsim.h"

namespace camsim {

// A command as the camera received it.
struct Command {
  uint16_t opCode = 0;
  uint32_t params[5] = {};
  uint32_t numParams = 0;
  uint32_t nextPhase = 0;
  std::vector<uint8_t> data;  // the data phase of a write
};

// What becomes of the read data of an answer.
enum class AnswerFault {
  kWhole,        // sent as built
  kCut,          // only the first half is sent (and counted)
  kBadChecksum,  // the checksum byte of an answer that carries one is off by one
};

// How the camera's PTP/IP responder misbehaves on the network (camsim.h describes each).
enum class NetworkFault {
  kNone,
  kCloseMidData,
  kStall,
  kShortLength,
  kHugeLength,
  kWrongTransaction,
  kOverrun,
  kInitFail,
  kProbe,
  kEvents,
};

// How a capture shows on the event channel, and a CaptureComplete on a timer: what a
// tethering host must cope with (camsim.h, camsim_capture_behaviour). Not faults of the
// protocol, but cleared with them.
struct CaptureBehaviour {
  uint32_t objects = 1;             // objects per capture: a JPG, then RAWs
  bool duplicateAdded = false;      // the first object's ObjectAdded once more
  uint32_t completeEveryMs = 0;     // a CaptureComplete every so many ms (0: none)
  std::chrono::steady_clock::time_point completeFrom;  // when the timer was set
  uint64_t completesRaised = 0;     // of the timer's, since then
};

// Switches that make the camera misbehave. Each applies to every exchange until cleared.
struct Faults {
  std::optional<uint16_t> responseCode;  // answer with this code instead
  std::optional<HRESULT> escapeResult;   // Escape returns this; a failure writes nothing
  std::optional<uint32_t> reportedCount; // Escape reports this byte count
  AnswerFault answer = AnswerFault::kWhole;
  NetworkFault network = NetworkFault::kNone;  // the responder only
  CaptureBehaviour capture;
};

// Applies `fault` to the read data answering `opCode`.
void SpoilAnswer(AnswerFault fault, uint16_t opCode, std::vector<uint8_t>& readData);

// One file of the camera's file listing.
struct SimFile {
  std::string typeTag;  // up to 3 characters ("JPG", "MOV"); its first 4 bytes are sent
  uint32_t value32 = 0;
  uint64_t value64 = 0;
  std::string name;  // empty: the file has no name (name offset 0)
  std::string secondText;
  // As an object of the standard operations: its handle (value64 is its size; its bytes
  // are ObjectByte(handle, offset)) and its capture date.
  uint32_t handle = 0;
  std::string captureDate;
};

// Byte `offset` of the contents of object `handle`: byte offset % 8 (little-endian) of
// SplitMix64(handle * 2^40 + offset / 8). Contents are made as they are read, so that the
// largest movie is never held in memory, and a test computes any byte on its own.
uint8_t ObjectByte(uint32_t handle, uint64_t offset);
// `count` bytes of object `handle` from `offset`, appended to `out`, or written to `out`.
void AppendObjectBytes(uint32_t handle, uint64_t offset, uint64_t count, std::vector<uint8_t>& out);
void CopyObjectBytes(uint32_t handle, uint64_t offset, uint8_t* out, size_t count);

// The contents of an object that an answer's read data end with, for a road that makes
// them as it sends them (USB) instead of holding them: `count` bytes of object `handle`
// from `offset`.
struct Contents {
  uint32_t handle = 0;
  uint64_t offset = 0, count = 0;
};
// The thumbnail of object `handle`: kThumbSize bytes, made the same way (from the handle
// with its top bit set).
inline constexpr uint32_t kThumbSize = 2048;

// An event the camera raises for its hosts (ObjectAdded, CaptureComplete). Each host's
// event channel takes the events raised since it connected.
struct SimEvent {
  uint16_t code = 0;
  uint32_t numParams = 0;
  uint32_t params[3] = {};
  // The camera's exchange count when it was raised (the command that raised it, counted
  // from 1); 0: raised by no command (the CaptureComplete timer), so it is sent with
  // kNoTransaction.
  uint32_t exchange = 0;
};
// The transaction ID of an event that no operation raised.
inline constexpr uint32_t kNoTransaction = 0xFFFFFFFF;

// A standard device property: its datatype, whether a host may set it, its values
// (integers in `factory`/`current`, strings in the texts), and its form: a range
// (`values` holds min, max, step) or an enumeration (`values`, or `texts` for strings).
struct SimProperty {
  uint16_t code = 0;
  uint16_t dataType = 0;
  bool writable = false;
  int64_t factory = 0, current = 0;
  std::string factoryText, currentText;
  uint8_t form = 0;  // 0 none, 1 range, 2 enumeration
  std::vector<int64_t> values;
  std::vector<std::string> texts;
};

// The clock adjustment as the camera keeps it.
struct SimClock {
  uint32_t adjust32 = 0;
  uint16_t adjust16 = 0;
};

// A settings group as the camera keeps it: the mask of the latest write, and every field
// (the field of mask bit b has fieldSizes[b] bytes; bits past the table have none) as its
// bytes came, little-endian, back to back in bit order. All zero at first.
class SimGroup {
 public:
  explicit SimGroup(std::span<const uint8_t> fieldSizes);
  uint16_t mask = 0;
  std::span<const uint8_t> fieldSizes() const { return sizes_; }
  std::span<const uint8_t> bytes() const { return bytes_; }
  // Field `bit`'s bytes (none past the table).
  std::span<uint8_t> Field(size_t bit);
  std::span<const uint8_t> Field(size_t bit) const;
  // Field `bit` as a number (its bytes little-endian), and set as one.
  uint64_t Value(size_t bit) const;
  void SetValue(size_t bit, uint64_t value);

 private:
  size_t Offset(size_t bit) const;
  std::span<const uint8_t> sizes_;
  std::vector<uint8_t> bytes_;
};

// The size of the field of each mask bit of settings groups 1, 2 and 4, bit 0 first.
inline constexpr uint8_t kGroup1Fields[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1};
inline constexpr uint8_t kGroup2Fields[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
inline constexpr uint8_t kGroup4Fields[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 1, 1};

// The camera's groups and clock in the SDK's records, field by field by name: what the
// C interface's getters hand out (camsim.h).
CamDataGrp1 Group1Record(const SimGroup& group);
CamDataGrp2 Group2Record(const SimGroup& group);
CamDataGrp4 Group4Record(const SimGroup& group);
CamClockAdj ClockRecord(const SimClock& clock);

// The properties a new camera has: battery level, image size, white balance, f-number,
// exposure time, exposure index, exposure bias and the date.
std::vector<SimProperty> DefaultProperties();

// The files a new camera holds: stills and movies, one of them without a name.
std::vector<SimFile> DefaultFiles();

class SimCamera {
 public:
  SimCamera();
  SimCamera(const SimCamera&) = delete;
  SimCamera& operator=(const SimCamera&) = delete;

  // The pointer to put in CamSession.device.
  void* device() { return &device_; }

  Faults faults;

  // What the camera holds.
  struct State {
    uint16_t snapValue = 0;
    uint32_t snapCount = 0;
    SimClock clock;
    uint32_t clockAdjustments = 0;
    std::vector<SimFile> files = DefaultFiles();
    uint32_t fileInfoRequest = 0;  // the request value of the latest file listing
    uint32_t fileListings = 0;
    // Settings groups: every field as the camera holds it, and the mask of the latest
    // write (a read answers with every field, whatever it holds).
    SimGroup group1{kGroup1Fields};
    SimGroup group2{kGroup2Fields};
    SimGroup group4{kGroup4Fields};
    SimTagList movieGroup = DefaultMovieGroup();  // answers 0x9033
    SimTagList configList = DefaultConfigList();  // answers 0x9035
    SimTagList focusGroup;                        // the latest good focus write, 0x9032
    uint32_t focusWrites = 0;
    // The standard operations: one storage holds the files and then the pictures taken
    // (which the movie file listing leaves out) as objects; the handle the next capture
    // takes; the properties.
    std::vector<SimFile> captured;
    uint32_t nextHandle = static_cast<uint32_t>(files.size()) + 1;
    std::vector<SimProperty> properties = DefaultProperties();
    bool partialObjects = true;  // answers GetPartialObject (else 0x2005)
  } state;

  // The parameters of the latest response (GetNumObjects' count, GetPartialObject's
  // bytes); Respond clears them.
  std::vector<uint32_t> responseParams;

  // Takes a picture: new objects after the others (in state.captured; one, or as many as
  // faults.capture says), an ObjectAdded for each (and a duplicate, if it says so), then
  // CaptureComplete raised. The first new object's handle. The camera holds at most
  // kMostObjects objects: to make room the oldest captured go first, each with an
  // ObjectRemoved raised before the new ObjectAdded.
  static constexpr size_t kMostObjects = CAMSIM_MOST_OBJECTS;
  uint32_t Capture();

  // Raises the timer's CaptureComplete events that are due by `now` (at most kEventLog
  // at once: a host that looks seldom misses what the log would drop anyway).
  void Tick(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  // Raises an event for every host.
  void Raise(const SimEvent& event);
  // The events raised after the first `seen` (events are numbered from 1 as raised) into
  // `out`; the number of the latest. A host keeps that number and passes it next time;
  // it starts from eventsRaised() when it connects. The latest kEventLog are kept.
  static constexpr size_t kEventLog = 256;
  uint64_t EventsAfter(uint64_t seen, std::vector<SimEvent>& out) const;
  // The first event raised after the first `seen`, which then counts it as seen.
  std::optional<SimEvent> NextEvent(uint64_t& seen) const;
  uint64_t eventsRaised() const { return eventsRaised_; }

  // What it saw.
  uint32_t exchanges = 0;
  Command lastCommand;

  // The answer to one command: a response code and the read data.
  uint16_t Answer(const Command& command, std::vector<uint8_t>& readData);

  // One command received, by the escape or over the network: counted and kept, answered,
  // and the answer spoilt as the response-code and answer faults say. With `contents`,
  // the contents of an object (GetObject, GetPartialObject, GetThumb) go there instead of
  // into `readData`, to be made as they are sent.
  uint16_t Respond(const Command& command, std::vector<uint8_t>& readData,
                   std::optional<Contents>* contents = nullptr);

  // What an object handler answers with: `count` bytes of object `handle` from `offset`,
  // appended to `readData`, or left to the road that asked for them (Respond).
  void AnswerContents(uint32_t handle, uint64_t offset, uint64_t count, std::vector<uint8_t>& readData);

  // The operation codes the camera answers (besides the session's own).
  static std::vector<uint16_t> OperationCodes();

 private:
  struct Device {
    const CamEscapeDeviceVtbl* lpVtbl;
    SimCamera* owner;
  };
  static HRESULT Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
                        uint8_t* out, uint32_t outSize, uint32_t* actual);
  Device device_;
  std::vector<SimEvent> eventLog_;  // the latest events, the oldest first
  std::optional<Contents>* contents_ = nullptr;  // while Respond answers for a road that makes them
  uint64_t eventsRaised_ = 0;
};

}  // namespace camsim
