#include "demo_sim_events.h"

#include <system_error>

namespace camsdk_demo {
namespace {

// How long each read waits: how soon a stop is noticed.
constexpr uint32_t kReadSliceMs = 50;

}  // namespace

HRESULT SimEvents::Listen(CamEventCallback callback, void* context) {
  if (reader_.joinable()) {
    stop_ = true;
    reader_.join();
    stop_ = false;
  }
  if (!callback) return S_OK;
  try {
    reader_ = std::thread([this, callback, context] {
      while (!stop_) {
        CamEvent event = {};
        if (camsim_read_event(camera_, &event, kReadSliceMs) == S_OK) callback(context, &event);
      }
    });
  } catch (const std::system_error&) {
    return E_OUTOFMEMORY;  // no thread, as a transport says it
  }
  return S_OK;
}

}  // namespace camsdk_demo
