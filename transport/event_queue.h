// The bounded queue of a transport's events. A framing reads the camera's events only
// while the queue has room (flow control: the rest waits with the camera's connection,
// in the kernel's buffers and the protocol's window), so a camera that sends without end
// costs a fixed amount of memory and loses nothing. Only a framing that cannot hold the
// camera back pushes into a full queue: the oldest event is then dropped and counted.
//
// It is locked: an operation may push what it finds on the way while an event reader
// takes events out. One thread at a time pushes (the framing sees to that).
#pragma once

#include <cstdint>
#include <mutex>

#include "camtransport.h"
#include "transport/framing.h"

namespace camtransport {

class EventQueue final : public EventSink {
 public:
  uint32_t room() const override;
  void Push(const CamEvent& event) override { Push(&event, 1); }
  void Push(const CamEvent* events, uint32_t count) override;
  bool Pop(CamEvent& event);
  uint32_t dropped() const;

 private:
  mutable std::mutex mutex_;
  CamEvent events_[CAM_EVENT_QUEUE_CAPACITY] = {};
  uint32_t first_ = 0, count_ = 0, dropped_ = 0;
};

}  // namespace camtransport
