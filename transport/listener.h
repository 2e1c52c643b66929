// Events without polling: a thread of the transport's own that waits for the camera's
// events and hands each to the host's callback, one at a time and in order. It reads
// as any event read does (gate.h: beside the operations, never holding them up), and
// calls the callback holding nothing, so that the callback may call the same transport.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "camtransport.h"

namespace camtransport {

class Listener {
 public:
  // How the listener reads: `read(owner, event, waitMs)` as a transport's read_event.
  using Read = HRESULT (*)(void* owner, CamEvent& event, uint32_t waitMs);
  // How a transport closed from its own callback is closed: after the callback returns,
  // on the listener's thread, which touches nothing of the listener afterwards.
  using Close = void (*)(void* owner);

  Listener(void* owner, Read read, Close close) : owner_(owner), read_(read), close_(close) {}
  ~Listener() { Stop(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // With a callback: starts the thread, or gives the running one the new callback (it
  // takes effect from the next event). With null: stops the thread; from another thread
  // this waits until it has ended (a callback under way finishes first), from the
  // callback itself the thread ends when the callback returns. Any number of threads may
  // call it at once: calls from other threads than the listener's take turns, and the
  // last one's callback stands. std::system_error from starting a thread is the caller's
  // to turn into a result.
  void Set(CamEventCallback callback, void* context) {
    if (OnItsThread()) {
      // From the callback: no turn (a thread that stops the listener holds it while it
      // waits for this one). A stop that another thread asked for stands.
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || closeRequested_) return;
      callback_ = callback;
      context_ = context;
      stop_ = callback == nullptr;
      return;
    }
    std::lock_guard<std::mutex> turn(setting_);
    if (!callback) return StopLocked();
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
    context_ = context;
    if (running_) return void(stop_ = false);  // a stop its callback asked for is undone
    // A thread that has ended (stopped from its callback) is joined first.
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    id_ = thread_.get_id();
    running_ = true;
  }

  // Stops the thread and waits for it (not from the callback: see CloseFromCallback).
  void Stop() {
    std::lock_guard<std::mutex> turn(setting_);
    StopLocked();
  }

  // True on the listener's thread (in the callback).
  bool OnItsThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return OnItsThreadLocked();
  }

  // The transport is being closed from its own callback: the listener's thread closes it
  // once the callback has returned.
  void CloseFromCallback() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeRequested_ = true;
    stop_ = true;
  }

 private:
  static constexpr uint32_t kWaitMs = 100;  // the longest a stop waits for a read
  static constexpr std::chrono::milliseconds kRetry{50};  // after a failed read

  bool OnItsThreadLocked() const { return running_ && std::this_thread::get_id() == id_; }

  // Under setting_: tells the thread to stop and waits for it to end.
  void StopLocked() {
    std::unique_lock<std::mutex> lock(mutex_);
    callback_ = nullptr;
    stop_ = stopping_ = true;
    wake_.notify_all();
    lock.unlock();
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
    lock.lock();
    stopping_ = false;
  }

  void Run() {
    bool close = false;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
          // In the same hold as the look at stop_: a Set that finds it running may still
          // undo the stop, one that does not may join it (this thread takes the lock no
          // more).
          running_ = false;
          close = closeRequested_;
          break;
        }
      }
      CamEvent event;
      const HRESULT hr = read_(owner_, event, kWaitMs);
      std::unique_lock<std::mutex> lock(mutex_);
      if (stop_) continue;
      if (hr == S_OK && callback_) {
        const CamEventCallback callback = callback_;
        void* const context = context_;
        lock.unlock();
        callback(context, &event);
        continue;
      }
      // A broken connection fails at once: wait a little, and read again after the host
      // has reconnected.
      if (FAILED(hr)) wake_.wait_for(lock, kRetry, [this] { return stop_; });
    }
    if (!close) return;
    // Closed from the callback: nobody will join this thread, and the transport, this
    // listener included, is freed here.
    thread_.detach();
    close_(owner_);
  }

  void* const owner_;
  const Read read_;
  const Close close_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  std::thread::id id_;
  CamEventCallback callback_ = nullptr;
  void* context_ = nullptr;
  std::mutex setting_;  // the turns of the threads that set or stop it
  bool running_ = false, stop_ = false, closeRequested_ = false;
  bool stopping_ = false;  // another thread is stopping it and waits for it to end
};

}  // namespace camtransport
