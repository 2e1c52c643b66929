// One PTP/IP connection to a camera: the handshake, one operation at a time through the
// escape's buffers, the event queue, and the in-sync or broken state. It speaks through a
// Wire and keeps no socket of its own, so the fuzz target drives it from memory.
#pragma once

#include <cstdint>

#include "camptpip.h"
#include "wire.h"

namespace camptpip {

inline constexpr uint32_t kEscapePtpVendorCommand = 0x100;
inline constexpr uint32_t kCommandHeader = 38;   // PTP_VENDOR_DATA_IN before the data
inline constexpr uint32_t kResponseHeader = 30;  // PTP_VENDOR_DATA_OUT before the data
inline constexpr uint32_t kSessionId = 1;

// The bounded event queue: the oldest is dropped (and counted) when it is full.
class EventQueue {
 public:
  void Push(const CamPtpIpEvent& event);
  bool Pop(CamPtpIpEvent& event);
  uint32_t dropped() const { return dropped_; }

 private:
  CamPtpIpEvent events_[CAMPTPIP_EVENT_QUEUE_CAPACITY] = {};
  uint32_t first_ = 0, count_ = 0, dropped_ = 0;
};

class Connection {
 public:
  explicit Connection(Wire& wire) : wire_(wire) {}

  // Init Command, Init Event and OpenSession, all before `deadline`.
  HRESULT Open(Deadline deadline);
  // CloseSession, when in sync; its result is of no consequence.
  void Close(uint32_t timeoutMs);

  // The device's Escape.
  HRESULT Escape(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                 uint32_t outSize, uint32_t* actual, uint32_t timeoutMs);

  // A packet that has begun to arrive must end within packetTimeoutMs.
  HRESULT ReadEvent(CamPtpIpEvent& event, uint32_t timeoutMs, uint32_t packetTimeoutMs);
  uint32_t dropped() const { return events_.dropped(); }

  // S_OK, or what broke the connection.
  HRESULT status() const { return broken_; }

 private:
  struct Operation {
    uint16_t code = 0;
    uint32_t params[5] = {};
    uint32_t numParams = 0;
    const uint8_t* dataOut = nullptr;  // with dataOutSize, when it has a data-out phase
    size_t dataOutSize = 0;
    bool hasDataOut = false;
    uint8_t* dataIn = nullptr;         // room for the data-in phase
    size_t dataInCapacity = 0;
  };
  struct Result {
    uint16_t code = 0;
    uint32_t transactionId = 0;
    uint32_t params[5] = {};
    uint64_t dataIn = 0;  // bytes of the data-in phase (more than the capacity: dropped)
  };

  HRESULT Transact(const Operation& op, uint32_t transactionId, Result& result, Deadline deadline);
  HRESULT SendRequest(const Operation& op, uint32_t transactionId, Deadline deadline);
  HRESULT ReceiveAnswer(const Operation& op, uint32_t transactionId, Result& result,
                        Deadline deadline);
  HRESULT ReadHeader(Channel channel, uint32_t& length, uint32_t& type, Deadline deadline);
  HRESULT ReadSmall(Channel channel, uint32_t payload, uint8_t* into, Deadline deadline);
  HRESULT ReadPiece(size_t n, const Operation& op, Result& result, Deadline deadline);
  HRESULT SendProbeResponse(Channel channel, Deadline deadline);
  // Reads what has arrived on the event channel (until `deadline`, when `wait`).
  HRESULT ServiceEvents(Deadline deadline);
  HRESULT ServiceEventPacket(Deadline deadline);
  HRESULT WaitForCommand(Deadline deadline);
  HRESULT Handshake(Deadline deadline);
  // Marks the connection broken by `hr` when hr is a connection failure; returns hr.
  HRESULT Failed(HRESULT hr);

  Wire& wire_;
  EventQueue events_;
  uint32_t connectionNumber_ = 0;
  uint32_t nextTransaction_ = 0;
  HRESULT broken_ = S_OK;
};

}  // namespace camptpip
