// The simulated camera's C interface (camsim.h): a CamSim is a SimCamera and its lock
// (its responder answers from another thread). Nothing is
// thrown across it, since a C host cannot catch: creation reports running out of memory
// as null, and the escape as E_OUTOFMEMORY.
#include "sim/camsim.h"

#include <chrono>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "sim/camera/camsim_object.h"
#include "sim/camsim_server.h"

namespace {

using camsim::Device;

// Puts one lock and a plain C surface around a simulated camera. A host sends escapes through the
// device table, whose entries use Inner to go from the handed-out Device to its owner and on to
// the camera's own device; the camsim_ functions steer and inspect the same camera from the side.
// Escapes, fault changes and state reads take the owner's mutex, so a reader sees the state before
// or after an escape and not halfway through it. The cast in Inner holds only for a pointer
// obtained from camsim_device.
CamEscapeDevice* Inner(CamEscapeDevice* self) {
  return static_cast<CamEscapeDevice*>(reinterpret_cast<Device*>(self)->owner->camera.device());
}

HRESULT QueryInterface(CamEscapeDevice* self, const void* iid, void** object) {
  CamEscapeDevice* inner = Inner(self);
  return inner->lpVtbl->QueryInterface(inner, iid, object);
}
uint32_t AddRef(CamEscapeDevice* self) { return Inner(self)->lpVtbl->AddRef(Inner(self)); }
uint32_t Release(CamEscapeDevice* self) { return Inner(self)->lpVtbl->Release(Inner(self)); }
HRESULT GetExtendedErrorInfo(CamEscapeDevice* self, void** text) {
  return Inner(self)->lpVtbl->GetExtendedErrorInfo(Inner(self), text);
}
HRESULT Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
               uint8_t* out, uint32_t outSize, uint32_t* actual) {
  CamEscapeDevice* inner = Inner(self);
  // The lock spans the whole inner escape, so faults and state cannot change under a running
  // exchange through this interface. The mutex is not recursive: code run inside the escape must
  // not call a camsim_ function that locks.
  std::lock_guard<std::mutex> hold(reinterpret_cast<Device*>(self)->owner->lock);
  try {
    return inner->lpVtbl->Escape(inner, code, in, inSize, out, outSize, actual);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

namespace camsim {
// The entries are matched by position, so their order must follow the members of
// CamEscapeDeviceVtbl.
const CamEscapeDeviceVtbl kDeviceTable = {QueryInterface, AddRef, Release, GetExtendedErrorInfo,
                                          Escape};
}  // namespace camsim


namespace {

// The value of an optional getter: 0 for a null camera.
template <class Get>
auto Held(const CamSim* sim, Get get) -> decltype(get(sim->camera.state)) {
  // The operand of decltype is not evaluated, so a null sim is not dereferenced here; only the
  // getter's result type is used, value-initialised to 0.
  if (!sim) return decltype(get(sim->camera.state)){};
  std::lock_guard<std::mutex> hold(sim->lock);
  return get(sim->camera.state);
}

// *out = convert(what the camera holds), unless either is null.
template <class Record, class Convert>
void Copy(const CamSim* sim, Record* out, Convert convert) {
  if (!sim || !out) return;
  std::lock_guard<std::mutex> hold(sim->lock);
  *out = convert(sim->camera.state);
}

template <class Set>
void SetFaults(CamSim* sim, Set set) {
  if (!sim) return;
  // Escape holds this same lock while it runs, so a changed fault takes hold between two escapes
  // and not in the middle of one.
  std::lock_guard<std::mutex> hold(sim->lock);
  set(sim->camera.faults);
}

}  // namespace

extern "C" {

CamSim* camsim_create(void) {
  try {
    return new CamSim();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void camsim_destroy(CamSim* camera) { delete camera; }

// The device is a member of the CamSim, so the pointer ends with camsim_destroy, whatever
// references a host still holds.
void* camsim_device(CamSim* camera) { return camera ? &camera->device : nullptr; }

void camsim_fault_response_code(CamSim* camera, uint16_t code) {
  SetFaults(camera, [=](camsim::Faults& f) { f.responseCode = code; });
}

void camsim_fault_escape_result(CamSim* camera, HRESULT result) {
  SetFaults(camera, [=](camsim::Faults& f) { f.escapeResult = result; });
}

void camsim_fault_reported_count(CamSim* camera, uint32_t count) {
  SetFaults(camera, [=](camsim::Faults& f) { f.reportedCount = count; });
}

void camsim_fault_answer(CamSim* camera, uint32_t kind) {
  static constexpr camsim::AnswerFault kKinds[] = {
      camsim::AnswerFault::kWhole, camsim::AnswerFault::kCut, camsim::AnswerFault::kBadChecksum};
  // Kinds 0, 1 and 2 pick whole, cut and bad checksum; 3 or more returns here and leaves the
  // earlier fault in place.
  if (kind >= sizeof kKinds / sizeof kKinds[0]) return;
  SetFaults(camera, [=](camsim::Faults& f) { f.answer = kKinds[kind]; });
}

void camsim_fault_network(CamSim* camera, uint32_t kind) {
  // The bound is the enumerator kEvents itself, so one added with a higher value would be refused
  // here until the check is moved.
  if (kind > static_cast<uint32_t>(camsim::NetworkFault::kEvents)) return;
  SetFaults(camera, [=](camsim::Faults& f) { f.network = static_cast<camsim::NetworkFault>(kind); });
}

void camsim_capture_behaviour(CamSim* camera, uint32_t behaviour, uint32_t value) {
  SetFaults(camera, [=](camsim::Faults& f) {
    camsim::CaptureBehaviour& b = f.capture;
    // A value out of range is dropped without a report, and the earlier setting stays.
    if (behaviour == CAMSIM_CAPTURE_OBJECTS && value >= 1 && value <= CAMSIM_CAPTURE_MOST_OBJECTS)
      b.objects = value;
    if (behaviour == CAMSIM_CAPTURE_DUPLICATE_ADDED && value <= 1) b.duplicateAdded = value == 1;
    if (behaviour == CAMSIM_CAPTURE_COMPLETE_EVERY_MS) {
      b.completeEveryMs = value;
      // The start time and the count are reset together with the interval, so completions are not
      // reckoned from an earlier setting.
      b.completeFrom = std::chrono::steady_clock::now();
      b.completesRaised = 0;
    }
  });
}

void camsim_clear_faults(CamSim* camera) {
  // The capture behaviour is part of Faults, so it returns to its default as well.
  SetFaults(camera, [](camsim::Faults& f) { f = {}; });
}

uint32_t camsim_exchanges(const CamSim* camera) {
  if (!camera) return 0;
  std::lock_guard<std::mutex> hold(camera->lock);
  return camera->camera.exchanges;
}

uint16_t camsim_snap_value(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return s.snapValue; });
}
uint32_t camsim_snap_count(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return s.snapCount; });
}

void camsim_clock(const CamSim* camera, CamClockAdj* adjustment) {
  Copy(camera, adjustment, [](const auto& s) { return camsim::ClockRecord(s.clock); });
}
uint32_t camsim_clock_adjustments(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return s.clockAdjustments; });
}

void camsim_group1(const CamSim* camera, CamDataGrp1* group) {
  Copy(camera, group, [](const auto& s) { return camsim::Group1Record(s.group1); });
}
void camsim_group2(const CamSim* camera, CamDataGrp2* group) {
  Copy(camera, group, [](const auto& s) { return camsim::Group2Record(s.group2); });
}
void camsim_group4(const CamSim* camera, CamDataGrp4* group) {
  Copy(camera, group, [](const auto& s) { return camsim::Group4Record(s.group4); });
}

uint32_t camsim_focus_count(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return static_cast<uint32_t>(s.focusGroup.size()); });
}
int camsim_focus_entry(const CamSim* camera, uint32_t index, TagEntry* entry) {
  if (!camera || !entry) return 0;
  std::lock_guard<std::mutex> hold(camera->lock);
  // Checked under the lock, because a focus write between camsim_focus_count and this call can
  // change the size.
  if (index >= camera->camera.state.focusGroup.size()) return 0;
  const camsim::SimTagEntry& e = camera->camera.state.focusGroup[index];
  entry->tag = e.tag;
  entry->type = e.type;
  entry->count = e.count;
  // The entry points at the camera's own bytes, not at a copy: the caller must be done with them
  // before the focus group changes or the camera is destroyed.
  entry->value = e.value.empty() ? nullptr : const_cast<uint8_t*>(e.value.data());
  return 1;
}
uint32_t camsim_focus_writes(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return s.focusWrites; });
}

HRESULT camsim_read_event(CamSim* camera, CamEvent* event, uint32_t timeoutMs) {
  if (!camera || !event) return E_INVALIDARG;
  // The camera has no thread of its own to wake a reader: it looks every few ms.
  constexpr auto kLook = std::chrono::milliseconds(5);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::optional<camsim::SimEvent> next;
    {
      std::lock_guard<std::mutex> hold(camera->lock);
      // Tick comes before the look, so that an event falling due by time can be found in the same
      // round.
      camera->camera.Tick();
      next = camera->camera.NextEvent(camera->eventsRead);
    }
    if (next) {
      *event = {};
      event->code = next->code;
      event->transactionId = next->exchange != 0 ? next->exchange : camsim::kNoTransaction;
      event->numParams = next->numParams;
      // At most three parameters are copied; the slots beyond numParams stay zero from the reset
      // above.
      for (uint32_t i = 0; i < next->numParams && i < 3; ++i) event->params[i] = next->params[i];
      return S_OK;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return S_FALSE;
    // Slept without the lock, so escapes can run meanwhile. The last sleep is cut to the time
    // left: with a timeout of 12 ms and punctual sleeps the looks fall at 0, 5, 10 and 12 ms. A
    // timeout of 0 still looks once.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLook, deadline - now));
  }
}

uint32_t camsim_file_count(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return static_cast<uint32_t>(s.files.size()); });
}
uint32_t camsim_file_request(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return s.fileInfoRequest; });
}
uint32_t camsim_file_listings(const CamSim* camera) {
  return Held(camera, [](const auto& s) { return s.fileListings; });
}

}  // extern "C"
