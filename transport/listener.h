// Events without polling: a thread of the transport's own that waits for the camera's
// events and hands each to the host's callback, one at a time and in order. It reads
// through the transport's gate like any event read (so it never holds up operations),
// and calls the callback outside it, so that the callback may call the same transport.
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
  // callback itself the thread ends when the callback returns. std::system_error from
  // starting a thread is the caller's to turn into a result.
  void Set(CamEventCallback callback, void* context) {
    std::unique_lock<std::mutex> lock(mutex_);
    callback_ = callback;
    context_ = context;
    if (!callback) {
      stop_ = true;
      wake_.notify_all();
      if (OnItsThreadLocked()) return;
      lock.unlock();
      Join();
      return;
    }
    if (running_) {
      if (!stop_) return;
      // Told to stop by its own callback, and now to go on.
      if (OnItsThreadLocked()) return void(stop_ = false);
    }
    // A thread that was told to stop (from its callback) ends first.
    lock.unlock();
    Join();
    lock.lock();
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }

  // Stops the thread and waits for it (not from the callback: see CloseFromCallback).
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      wake_.notify_all();
    }
    Join();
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

  void Join() {
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
  }

  void Run() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id_ = std::this_thread::get_id();
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) break;
      }
      CamEvent event;
      const HRESULT hr = read_(owner_, event, kWaitMs);
      std::unique_lock<std::mutex> lock(mutex_);
      if (stop_) break;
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
    std::unique_lock<std::mutex> lock(mutex_);
    running_ = false;
    if (!closeRequested_) return;
    // Closed from the callback: nobody will join this thread, and the transport, this
    // listener included, is freed here.
    thread_.detach();
    lock.unlock();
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
  bool running_ = false, stop_ = false, closeRequested_ = false;
};

}  // namespace camtransport
