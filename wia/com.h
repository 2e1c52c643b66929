// The COM pieces every call shares: a reference held until the end of its scope, the
// calling thread's apartment for the length of a call, and the C boundary.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "camwia.h"

namespace camwia {

// One reference to an interface, released once when it goes out of scope.
template <class Interface>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  Interface* operator->() const { return p_; }
  Interface* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Where a call that hands out a reference puts it (this one must hold none).
  Interface** Put() { return &p_; }
  void** PutVoid() { return reinterpret_cast<void**>(&p_); }
  // Gives the reference to the caller.
  Interface* Detach() {
    Interface* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  Interface* p_ = nullptr;
};

// `from`'s interface `iid` into `to` (which holds none): S_OK, or the failure with `to`
// empty (E_NOINTERFACE for a QueryInterface that succeeds with a null pointer).
template <class Interface>
HRESULT Query(IUnknown* from, REFIID iid, Ref<Interface>& to) {
  const HRESULT hr = from->QueryInterface(iid, to.PutVoid());
  if (SUCCEEDED(hr) && to) return S_OK;
  to.Detach();  // a failed call hands out nothing (COM's rule): what it left is not ours
  return FAILED(hr) ? hr : E_NOINTERFACE;
}

// The next element of an enumeration, one at a time, into `next` (which holds none):
// S_OK with it, S_FALSE at the end, or the failure (E_POINTER when the enumeration
// reports one but hands out none).
template <class Enumeration, class Element>
HRESULT NextOf(Enumeration* enumeration, Ref<Element>& next) {
  ULONG fetched = 0;
  const HRESULT hr = enumeration->Next(1, next.Put(), &fetched);
  if (FAILED(hr)) {
    next.Detach();
    return hr;
  }
  if (fetched == 0) return S_FALSE;
  return next ? S_OK : E_POINTER;
}

// A COM object of the library's own that WIA calls (a callback): on the heap, it goes
// with its last reference, since WIA may hold one past the call that handed it over.
template <class Interface>
class Callback : public Interface {
 public:
  explicit Callback(REFIID iid) : iid_(iid) {}
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual ~Callback() = default;

 private:
  std::atomic<LONG> refs_{1};
  const IID iid_;
};

// The calling thread's COM apartment for one call. A thread already in an apartment (an
// STA, the MTA, or the MTA implicitly) is used as it is; a thread with no COM joins the
// MTA only when the call allows it, and leaves it again when the call ends.
class Apartment {
 public:
  Apartment() = default;
  ~Apartment() {
    if (joined_) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

  // S_OK, CO_E_NOTINITIALIZED (no COM and `joinIfNone` false) or COM's own failure.
  HRESULT Enter(bool joinIfNone) {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    const HRESULT hr = CoGetApartmentType(&type, &qualifier);
    if (hr != CO_E_NOTINITIALIZED) return FAILED(hr) ? hr : S_OK;
    if (!joinIfNone) return hr;
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(joined)) return joined;
    joined_ = true;
    return S_OK;
  }

 private:
  bool joined_ = false;
};

// The characters a text takes in a task-memory block, with its NUL.
inline size_t Chars(const std::wstring& text) { return text.size() + 1; }

// Copies `text` with its NUL to `*cursor` and moves the cursor past it.
inline const wchar_t* Place(const std::wstring& text, wchar_t*& cursor) {
  wchar_t* placed = cursor;
  std::memcpy(placed, text.c_str(), Chars(text) * sizeof(wchar_t));
  cursor += Chars(text);
  return placed;
}

// Runs the body of an exported function, which sets `step` as it fails, and reports the
// step through `stepOut`. A standard container's failed allocation becomes E_OUTOFMEMORY
// (everything held is released on the way out); nothing else leaves the C boundary.
template <class Body>
HRESULT AtBoundary(uint32_t* stepOut, Body body) noexcept {
  uint32_t step = CAMWIA_STEP_NONE;
  HRESULT hr;
  try {
    hr = body(step);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
    step = CAMWIA_STEP_NONE;
  }
  if (stepOut) *stepOut = FAILED(hr) ? step : CAMWIA_STEP_NONE;
  return hr;
}

}  // namespace camwia
