/*
 * A ring of fixed slots under one mutex, which hands events out in the order they were pushed.
 */
#include "transport/event_queue.h"

namespace camtransport {

// May be stale once returned, but with one pushing thread it can only have grown.
uint32_t EventQueue::room() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CAM_EVENT_QUEUE_CAPACITY - count_;
}

void EventQueue::Push(const CamEvent* events, uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint32_t i = 0; i < count; ++i) {
    if (count_ == CAM_EVENT_QUEUE_CAPACITY) {
      first_ = (first_ + 1) % CAM_EVENT_QUEUE_CAPACITY;
      --count_;
      ++dropped_;
    }
    // After a drop this is the slot just freed.
    events_[(first_ + count_++) % CAM_EVENT_QUEUE_CAPACITY] = events[i];
  }
}

// When empty, `event` is left untouched.
bool EventQueue::Pop(CamEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return false;
  event = events_[first_];
  first_ = (first_ + 1) % CAM_EVENT_QUEUE_CAPACITY;
  --count_;
  return true;
}

uint32_t EventQueue::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace camtransport
