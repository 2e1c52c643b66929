// The tether tracker: the camera's events in, the objects to fetch out, each once, in the
// order announced; one deadline for the capture the host expects.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "camptp.h"
#include "core/export.h"
#include "core/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// A ring of handles of fixed capacity: the queue to fetch and the handles remembered.
template <uint32_t kCapacity>
struct Ring {
  uint32_t items[kCapacity] = {};
  uint32_t first = 0, size = 0;

  bool Full() const { return size == kCapacity; }
  void Push(uint32_t handle) {
    if (Full()) Pop();
    items[(first + size++) % kCapacity] = handle;
  }
  uint32_t Pop() {
    const uint32_t handle = items[first];
    first = (first + 1) % kCapacity, --size;
    return handle;
  }
  bool Holds(uint32_t handle) const {
    for (uint32_t i = 0; i < size; ++i)
      if (items[(first + i) % kCapacity] == handle) return true;
    return false;
  }
};

}  // namespace

struct CamPtpTether {
  std::mutex lock;
  std::condition_variable changed;
  Ring<CAMPTP_TETHER_QUEUE> queue;
  Ring<CAMPTP_TETHER_REMEMBERED> announced;
  CamPtpTetherCounts counts = {};

  // The capture expected, if any: its deadline, whether it announced an object yet (and
  // that ObjectAdded's transaction ID), whether its CaptureComplete came.
  bool expecting = false, gotObject = false, complete = false;
  uint32_t captureTransaction = 0;
  Clock::time_point deadline;

  void ObjectAdded(const CamEvent& event) {
    const uint32_t handle = event.params[0];
    if (announced.Holds(handle)) {
      ++counts.duplicates;
      return;
    }
    ++counts.announced;
    if (queue.Full()) {
      ++counts.dropped;  // not remembered either: announced again, it is queued then
      return;
    }
    announced.Push(handle);
    queue.Push(handle);
    if (expecting && !gotObject) gotObject = true, captureTransaction = event.transactionId;
  }

  // PTP stamps a capture's CaptureComplete with the transaction ID of its ObjectAdded (the
  // InitiateCapture's); a camera whose ObjectAdded carries none (0) is taken at its word.
  void CaptureComplete(const CamEvent& event) {
    const bool ours = expecting && gotObject && !complete &&
                      (captureTransaction == 0 || event.transactionId == captureTransaction);
    if (!ours) {
      ++counts.otherEvents;
      return;
    }
    complete = true;
  }

  void EndCapture(uint32_t CamPtpTetherCounts::*outcome) {
    expecting = false;
    ++(counts.*outcome);
  }
};

CAMSDK_EXPORT HRESULT camptp_tether_create(CamPtpTether** tether) {
  if (!tether) return E_INVALIDARG;
  void* memory = camsdk::TaskAlloc(sizeof(CamPtpTether));
  if (!memory) return E_OUTOFMEMORY;
  *tether = new (memory) CamPtpTether();
  return S_OK;
}

CAMSDK_EXPORT void camptp_tether_destroy(CamPtpTether* tether) {
  if (!tether) return;
  tether->~CamPtpTether();
  camsdk::TaskFree(tether);
}

CAMSDK_EXPORT void camptp_tether_post(void* context, const CamEvent* event) {
  if (!context || !event) return;
  auto& t = *static_cast<CamPtpTether*>(context);
  {
    std::lock_guard<std::mutex> hold(t.lock);
    if (event->code == CAMPTP_EVENT_OBJECT_ADDED && event->numParams >= 1) t.ObjectAdded(*event);
    else if (event->code == CAMPTP_EVENT_CAPTURE_COMPLETE) t.CaptureComplete(*event);
    else ++t.counts.otherEvents;
  }
  t.changed.notify_all();
}

CAMSDK_EXPORT HRESULT camptp_tether_expect(CamPtpTether* tether, uint32_t timeoutMs) {
  if (!tether) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(tether->lock);
  if (tether->expecting) tether->EndCapture(&CamPtpTetherCounts::timedOut);
  ++tether->counts.expected;
  tether->expecting = true;
  tether->gotObject = tether->complete = false;
  tether->captureTransaction = 0;
  tether->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  return S_OK;
}

CAMSDK_EXPORT HRESULT camptp_tether_next(CamPtpTether* tether, uint32_t* handle) {
  if (!tether || !handle) return E_INVALIDARG;
  CamPtpTether& t = *tether;
  std::unique_lock<std::mutex> hold(t.lock);
  for (;;) {
    if (t.queue.size) {
      *handle = t.queue.Pop();
      return S_OK;
    }
    if (!t.expecting) return S_FALSE;
    if (t.complete) {
      t.EndCapture(&CamPtpTetherCounts::completed);
      return S_FALSE;
    }
    // One deadline: the events that wake the wait do not move it.
    if (t.changed.wait_until(hold, t.deadline) == std::cv_status::timeout && !t.queue.size &&
        !t.complete) {
      const bool any = t.gotObject;
      t.EndCapture(&CamPtpTetherCounts::timedOut);
      return any ? S_FALSE : CAMPTP_E_NO_PICTURE;
    }
  }
}

CAMSDK_EXPORT HRESULT camptp_tether_counts(CamPtpTether* tether, CamPtpTetherCounts* counts) {
  if (!tether || !counts) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(tether->lock);
  *counts = tether->counts;
  counts->queued = tether->queue.size;
  return S_OK;
}
