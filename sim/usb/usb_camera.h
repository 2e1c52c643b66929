// The simulated camera's side of PTP over USB: the containers it reads from bulk-out, the
// packets it sends on bulk-in and interrupt-in, the class's control requests, and its
// faults. It answers from the same camera state and session path (PtpSession) as PTP/IP,
// and has its own container reader and writer (it shares nothing with usb/). An object's
// contents are made as its packets go out: its memory is one queue of packets to come.
// It knows nothing of usbfs: UsbDevices (usb_devices.h) turns URBs into these calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/camera/camsim_object.h"
#include "sim/camera/ptp_session.h"

namespace camsim {

// How the camera misbehaves on USB, from the next operation on.
enum class UsbFault {
  kNone,
  kStall,             // halts bulk-in instead of answering; Get Device Status: 0x2002
  kShortContainer,    // the answer's last container ends 4 bytes before its length says
  kWrongTransaction,  // data and response carry the transaction ID plus one
  kDeviceGone,        // half of the answer, then the device is gone (ENODEV)
  kNoAnswer,          // answers nothing; Get Device Status: busy until Device Reset
  kEvents,            // before each answer, one event (code 0xC001, the operation's
                      // transaction ID, the exchange count): not a fault
};

inline constexpr size_t kBulkPacket = 512;     // wMaxPacketSize of both bulk endpoints
inline constexpr size_t kInterruptPacket = 64;

class UsbCamera {
 public:
  // Plugged in now: the camera's events from here on go to this host's interrupt-in.
  explicit UsbCamera(CamSim& sim);

  std::atomic<UsbFault> fault{UsbFault::kNone};
  // Besides any fault: an event ready on interrupt-in whenever the host asks.
  std::atomic<bool> eventFlood{false};

  // One bulk-out URB's bytes (none: a zero-length packet).
  void BulkOut(const uint8_t* data, size_t n);
  // The host asks for bulk-in: a command still waiting for a data-out phase has none.
  void BulkInWanted();

  enum class Take { kNothing, kData, kHalted, kGone };
  // Fills up to `capacity` bytes from the bulk-in packets: whole packets until one is
  // short (it ends the transfer) or the buffer is full. kNothing when no packet waits.
  // `overflow` is set when a packet does not fit the room left.
  Take TakeBulkIn(uint8_t* into, size_t capacity, size_t& got, bool& overflow);
  // One event container for interrupt-in, if one waits.
  std::optional<std::vector<uint8_t>> TakeEvent();

  // The class's control requests. Get Device Status: the 4 bytes of its answer.
  void CancelRequest(uint32_t transactionId);
  void DeviceReset();
  std::vector<uint8_t> DeviceStatus();
  void ClearHalt() { halted_ = false; }
  bool gone() const { return gone_; }

  // What the host did, for the tests.
  std::atomic<uint32_t> cancels{0}, resets{0}, statusRequests{0};
  std::atomic<uint32_t> hostErrors{0};  // what broke the protocol (and was dropped)

 private:
  void QueueEvents(const std::vector<SimEvent>& raised, uint32_t transactionId);
  void Answer();
  void Container(const std::vector<uint8_t>& c);

  CamSim& sim_;
  std::vector<uint8_t> pending_;            // bulk-out bytes not yet a whole container
  bool expectZlp_ = false;                  // the last container was a multiple of 512
  std::optional<Command> command_;          // received, waiting for its phases
  uint32_t transactionId_ = 0;
  // A container on bulk-in, cut into packets as the host takes them: the bytes the camera
  // built (its header, then the read data), then an object's contents made as they go
  // (so an object is never held whole: the queue holds headers and small datasets).
  struct Outgoing {
    std::vector<uint8_t> head;
    Contents contents;
    uint64_t cut = 0;     // the bytes that go out: all, or those before a device goes away
    uint64_t sent = 0;
    bool zlp = false;     // a zero-length packet ends it (its size a multiple of 512)
  };
  // The next packet of `o` (at most kBulkPacket bytes) into `into`: its size.
  static size_t NextPacket(Outgoing& o, uint8_t* into);
  void Queue(Outgoing container, bool goneHalfway);
  std::deque<Outgoing> bulkIn_;
  std::deque<std::vector<uint8_t>> events_;
  uint64_t eventsSeen_ = 0;                 // of the camera's events (SimCamera::EventsAfter)
  PtpSession session_;                      // this host's, over the camera every host shares
  bool halted_ = false, gone_ = false, busy_ = false, refused_ = false;
};

}  // namespace camsim
