// The bounded queue of a transport's events: the oldest is dropped (and counted) when it
// is full, so a camera that sends without end costs a fixed amount of memory.
#pragma once

#include <cstdint>

#include "camtransport.h"
#include "framing.h"

namespace camtransport {

class EventQueue final : public EventSink {
 public:
  void Push(const CamEvent& event) override;
  bool Pop(CamEvent& event);
  bool empty() const { return count_ == 0; }
  uint32_t dropped() const { return dropped_; }

 private:
  CamEvent events_[CAM_EVENT_QUEUE_CAPACITY] = {};
  uint32_t first_ = 0, count_ = 0, dropped_ = 0;
};

}  // namespace camtransport
