/*
 * A ring buffer: Push writes behind the newest event, Pop takes the oldest.
 */
#include "event_queue.h"

namespace camtransport {

void EventQueue::Push(const CamEvent& event) {
  if (count_ == CAM_EVENT_QUEUE_CAPACITY) {
    first_ = (first_ + 1) % CAM_EVENT_QUEUE_CAPACITY;
    --count_;
    ++dropped_;
  }
  // When full, this lands on the slot the dropped event just freed.
  events_[(first_ + count_++) % CAM_EVENT_QUEUE_CAPACITY] = event;
}

bool EventQueue::Pop(CamEvent& event) {
  // `event` keeps its old value here.
  if (count_ == 0) return false;
  event = events_[first_];
  first_ = (first_ + 1) % CAM_EVENT_QUEUE_CAPACITY;
  --count_;
  return true;
}

}  // namespace camtransport
