// Pipes in memory for the USB framing: bulk-in answers the reads with scripted packets
// (whole packets until a short one, or the buffer is full, as a host controller does),
// bulk-out records what is written, interrupts come from a script (one a look, kept
// while the framing has no room for it), and the clock is the test's own (each read
// that finds nothing waiting moves it on by a millisecond). Used by
// the framing's tests, its fuzz target and its benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "usb/pipes.h"

namespace camusb_test {

class ScriptedPipes final : public camusb::Pipes {
 public:
  explicit ScriptedPipes(size_t packetSize = 512) : packet_(packetSize) {}

  // A container sent as the camera sends it: whole packets, a zero-length packet after
  // one whose length is a multiple of the packet size.
  void Send(const std::vector<uint8_t>& container) {
    for (size_t at = 0; at < container.size(); at += packet_)
      packets.emplace_back(container.begin() + at,
                           container.begin() + std::min(container.size(), at + packet_));
    if (container.size() % packet_ == 0) packets.emplace_back();
  }

  std::deque<std::vector<uint8_t>> packets;     // bulk-in, an empty one a ZLP
  std::deque<std::vector<uint8_t>> interrupts;  // interrupt-in transfers
  bool floodEvents = false;                     // one event ready at every look
  std::vector<std::vector<uint8_t>> written;    // bulk-out transfers
  bool stalled = false;                         // bulk-in halted until cleared
  size_t stallAfter = SIZE_MAX;                 // bulk-in halts after this many packets
  uint16_t deviceStatus = 0x2001;
  HRESULT readFailure = S_OK;                   // the next read fails with it
  size_t writesTaken = SIZE_MAX;                // bulk-out takes this many transfers, then none
  bool controlsHang = false;                    // no control request is answered
  HRESULT clearResult = S_OK, statusResult = S_OK;  // the halt clear's, Get Device Status's
  size_t transferPackets = SIZE_MAX;            // the most packets one read may ask for
  uint32_t cancels = 0, resets = 0, clears = 0;
  camtransport::Clock::duration resetTime{};   // what Device Reset had until its deadline
  camtransport::Deadline now{};

  camtransport::Deadline Now() override { return now; }
  size_t packetSize() const override { return packet_; }
  size_t maxTransfer() const override {
    return transferPackets == SIZE_MAX ? SIZE_MAX - SIZE_MAX % packet_ : transferPackets * packet_;
  }

  HRESULT Write(const uint8_t* data, size_t n, camtransport::Deadline deadline) override {
    if (written.size() >= writesTaken) return Wait(deadline);
    written.emplace_back(data, data + n);
    return S_OK;
  }

  HRESULT Read(uint8_t* into, size_t capacity, size_t& got, camtransport::Deadline deadline) override {
    got = 0;
    if (readFailure != S_OK) return std::exchange(readFailure, S_OK);
    for (;;) {
      if (stalled) return camusb::kStalled;
      if (!packets.empty()) break;
      if (now >= deadline) return CAM_TRANSPORT_E_TIMEOUT;
      now += std::chrono::milliseconds(1);
    }
    while (!packets.empty() && got < capacity) {
      if (taken_ == stallAfter) return stalled = true, camusb::kStalled;
      ++taken_;
      const std::vector<uint8_t>& p = packets.front();
      if (p.size() > capacity - got) return CAM_TRANSPORT_E_PROTOCOL;  // babble
      if (!p.empty()) std::memcpy(into + got, p.data(), p.size());
      got += p.size();
      const bool isShort = p.size() < packet_;
      packets.pop_front();
      if (isShort) break;
    }
    return S_OK;
  }

  // An interrupt transfer not taken (no room) stays first, as the endpoint holds it.
  HRESULT AwaitInterrupts(camusb::Interrupts& sink, camtransport::Deadline deadline) override {
    for (;;) {
      if (floodEvents || !interrupts.empty()) return Next(sink);
      if (now >= deadline) return S_FALSE;
      now += std::chrono::milliseconds(1);
    }
  }

  HRESULT ClearHalts(camtransport::Deadline deadline) override {
    if (controlsHang) return Wait(deadline);
    ++clears;
    if (FAILED(clearResult)) return clearResult;
    stalled = false;
    return S_OK;
  }
  HRESULT GetDeviceStatus(uint16_t& code, camtransport::Deadline deadline) override {
    if (controlsHang) return Wait(deadline);
    code = deviceStatus;
    return statusResult;
  }
  HRESULT CancelRequest(uint32_t, camtransport::Deadline deadline) override {
    ++cancels;
    return controlsHang ? Wait(deadline) : S_OK;
  }
  HRESULT DeviceReset(camtransport::Deadline deadline) override {
    ++resets;
    resetTime = deadline - now;
    return controlsHang ? Wait(deadline) : S_OK;
  }

 private:
  // A request the camera never answers: the clock runs to its deadline.
  HRESULT Wait(camtransport::Deadline deadline) {
    now = std::max(now, deadline);
    return CAM_TRANSPORT_E_TIMEOUT;
  }
  static std::vector<uint8_t> Event() {
    return {16, 0, 0, 0, 4, 0, 0x01, 0xC0, 0, 0, 0, 0, 7, 0, 0, 0};
  }
  HRESULT Next(camusb::Interrupts& sink) {
    std::vector<uint8_t> e = floodEvents ? Event() : interrupts.front();
    const HRESULT hr = sink.Interrupt(e.data(), e.size());
    if (hr == S_OK && !floodEvents) interrupts.pop_front();
    return hr;
  }
  size_t packet_;
  size_t taken_ = 0;  // bulk-in packets taken so far
};

// A container: its header, then `payload`.
inline std::vector<uint8_t> Container(uint16_t type, uint16_t code, uint32_t id,
                                      const std::vector<uint8_t>& payload = {},
                                      uint32_t length = 0) {
  const uint32_t n = length ? length : static_cast<uint32_t>(12 + payload.size());
  // Sized once and filled by copies (GCC 12's link-time optimiser takes the inserts of a
  // grown vector here for overreads).
  std::vector<uint8_t> c(12 + payload.size());
  const uint8_t header[12] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24),
                              static_cast<uint8_t>(type), 0,
                              static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                              static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                              static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
  std::memcpy(c.data(), header, sizeof header);
  if (!payload.empty()) std::memcpy(c.data() + 12, payload.data(), payload.size());
  return c;
}

}  // namespace camusb_test
