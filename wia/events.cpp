// camwia_watch_events and camwia_unwatch_events: one event callback object registered
// with the device manager for each of the three events; releasing a registration's
// object unregisters it. The host's callback is called under a lock that unwatching
// takes, so that none is under way or follows once it returns.
#include <iterator>
#include <memory>
#include <mutex>

#include "camwia.h"
#include "wia/com.h"
#include "wia/items.h"
#include "wia/properties.h"
#include "wia/wia_api.h"

namespace camwia {
namespace {

constexpr struct {
  const GUID* guid;
  uint32_t event;
} kEvents[] = {
    {&WIA_EVENT_ITEM_CREATED, CAMWIA_EVENT_ITEM_CREATED},
    {&WIA_EVENT_ITEM_DELETED, CAMWIA_EVENT_ITEM_DELETED},
    {&WIA_EVENT_DEVICE_DISCONNECTED, CAMWIA_EVENT_DISCONNECTED},
};
constexpr size_t kEventCount = std::size(kEvents);

// WIA holds a reference per registration.
class EventCallback final : public Callback<IWiaEventCallback> {
 public:
  EventCallback(CamWiaEventCallback callback, void* context)
      : Callback(IID_IWiaEventCallback), callback_(callback), context_(context) {}

  HRESULT STDMETHODCALLTYPE ImageEventCallback(const GUID* event, BSTR, BSTR, BSTR, DWORD,
                                               BSTR fullItemName, ULONG*, ULONG) override {
    if (!event) return S_OK;
    uint32_t code = 0;
    for (const auto& e : kEvents)
      if (IsEqualGUID(*event, *e.guid)) code = e.event;
    if (code == 0) return S_OK;
    // Alive to the end of the call, even when the host's callback ends the watch (and
    // with it the watch's reference) from inside itself.
    AddRef();
    struct Held {
      EventCallback* self;
      ~Held() { self->Release(); }
    } held{this};
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (closed_) return S_OK;
    // The name as a C string: a null BSTR is "" (and a disconnection names no item).
    callback_(context_, code, code != CAMWIA_EVENT_DISCONNECTED && fullItemName ? fullItemName : L"");
    return S_OK;
  }

  // No call of the host's callback is under way (from another thread) or follows.
  void Close() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    closed_ = true;
  }

 private:
  const CamWiaEventCallback callback_;
  void* const context_;
  std::recursive_mutex lock_;  // the callback may unwatch from inside itself
  bool closed_ = false;
};

// The device's ID, as the root item states it.
HRESULT DeviceId(IWiaItem* root, std::wstring& id, uint32_t& step) {
  step = CAMWIA_STEP_PROPERTIES;
  Ref<IWiaPropertyStorage> storage;
  HRESULT hr = Query(root, IID_IWiaPropertyStorage, storage);
  if (FAILED(hr)) return hr;
  constexpr PROPID kId[] = {WIA_DIP_DEV_ID};
  Properties values(1);
  hr = values.Read(storage.get(), kId);
  if (FAILED(hr)) return hr;
  id = Text(values[0]);
  return id.empty() ? E_UNEXPECTED : S_OK;
}

}  // namespace
}  // namespace camwia

// Opaque to the host.
struct CamWiaWatch {
  camwia::Ref<IWiaDevMgr> manager;
  camwia::Ref<camwia::EventCallback> callback;
  IUnknown* registrations[camwia::kEventCount] = {};

  ~CamWiaWatch() {
    // Unregistered first, so that WIA lets the callback go, then closed for calls under way.
    for (IUnknown*& r : registrations)
      if (r) r->Release(), r = nullptr;
    if (callback) callback->Close();
  }
};

namespace camwia {
namespace {

HRESULT Watch(IWiaItemExtras* device, CamWiaEventCallback callback, void* context,
              CamWiaWatch** watchOut, uint32_t& step) {
  if (!device || !callback || !watchOut) return E_INVALIDARG;
  Camera camera;
  HRESULT hr = camera.Open(device, step);
  if (FAILED(hr)) return hr;
  std::wstring id;
  hr = DeviceId(camera.root(), id, step);
  if (FAILED(hr)) return hr;
  const String deviceId(id);
  if (!deviceId.text) return E_OUTOFMEMORY;

  std::unique_ptr<CamWiaWatch> watch(new CamWiaWatch);
  if (FAILED(CreateDeviceManager(watch->manager.Put()))) {
    watch->manager.Detach();
    step = CAMWIA_STEP_MANAGER;
    return CAMWIA_E_NO_WIA;
  }
  *watch->callback.Put() = new EventCallback(callback, context);
  for (size_t i = 0; i < kEventCount; ++i) {
    hr = watch->manager->RegisterEventCallbackInterface(0, deviceId.text, kEvents[i].guid,
                                                        watch->callback.get(),
                                                        &watch->registrations[i]);
    if (FAILED(hr) || !watch->registrations[i]) {
      watch->registrations[i] = nullptr;
      step = CAMWIA_STEP_EVENTS;
      return FAILED(hr) ? hr : E_POINTER;  // the watch goes, and what it registered with it
    }
  }
  *watchOut = watch.release();
  return S_OK;
}

}  // namespace
}  // namespace camwia

extern "C" HRESULT camwia_watch_events(IWiaItemExtras* device, CamWiaEventCallback callback,
                                       void* context, CamWiaWatch** watchOut, uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    return camwia::Watch(device, callback, context, watchOut, step);
  });
}

extern "C" void camwia_unwatch_events(CamWiaWatch* watch) { delete watch; }
