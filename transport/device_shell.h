// What every transport's C interface does the same way, written once: the device's
// escape table, the calls through its gate, events (read or handed to a callback),
// status, timeouts, reconnecting and closing. A transport's object T supplies the
// members and the two steps that are its own:
//
//   const CamEscapeDeviceVtbl* lpVtbl;   first, = &Shell<T>::kTable
//   camtransport::Gate gate;             kEventsApart when its events have a road of their own
//   camtransport::Listener listener;     {this, ListenerRead(), ListenerClose()}
//   camtransport::Connection<Road, Framing> connection;   its session null while not connected
//   HRESULT status;                      what the latest (re)connect left, when it failed
//   std::atomic<uint32_t> operationTimeoutMs;
//   HRESULT Connect();                   a fresh connection in place of the old one
//   void Disconnect();                   CloseSession (bounded, when in sync), then the rest
//   bool Cancelled() const;              (optional) the host asked the operations to give up
//
// An operation waits for its turn at most its timeout: one that does not get it by then
// returns CAM_TRANSPORT_E_TIMEOUT, having sent nothing (the connection stays as it was).
// One that gets its turn has its whole timeout for its exchange: a call that waited
// behind others must not break the connection for want of the time they took.
//
// Nothing is thrown across the C interface: running out of memory is E_OUTOFMEMORY, and
// a thread that cannot be started is E_OUTOFMEMORY too.
#pragma once

#include <atomic>
#include <new>
#include <system_error>

#include "transport/connection.h"
#include "transport/gate.h"
#include "transport/listener.h"
#include "transport/session.h"

namespace camtransport {

// Runs `body`, turning a failed allocation into E_OUTOFMEMORY.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

inline uint32_t OrDefault(uint32_t value, uint32_t otherwise) { return value != 0 ? value : otherwise; }

// Whether the host asked t's operations to give up (a transport that cannot be asked
// has no Cancelled()).
template <class T>
auto CancelledOf(const T& t, int) -> decltype(t.Cancelled()) {
  return t.Cancelled();
}
template <class T>
bool CancelledOf(const T&, long) {
  return false;
}

template <class T>
struct Shell {
  // The escape interface's table: the SDK calls only Escape.
  static HRESULT QueryInterface(CamEscapeDevice*, const void*, void** object) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  static uint32_t Reference(CamEscapeDevice*) { return 1; }
  static HRESULT ErrorInfo(CamEscapeDevice*, void** text) {
    if (text) *text = nullptr;
    return E_NOTIMPL;
  }
  static HRESULT Escape(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
                        uint8_t* out, uint32_t outSize, uint32_t* actual) {
    T* t = reinterpret_cast<T*>(self);
    if (!t) return E_INVALIDARG;
    const bool vendor = code == CAM_ESCAPE_PTP_VENDOR_COMMAND;
    if (vendor && actual) *actual = 0;
    Gate::Turn turn(t->gate, After(t->operationTimeoutMs.load()));
    if (!turn.had()) return vendor ? CAM_TRANSPORT_E_TIMEOUT : E_NOTIMPL;
    Session* session = t->connection.session.get();
    if (!session) return vendor ? t->status : E_NOTIMPL;
    // Given up before it began: nothing is sent, and the connection stays as it was.
    if (vendor && CancelledOf(*t, 0)) return CAM_TRANSPORT_E_CANCELLED;
    const Deadline deadline = After(t->operationTimeoutMs.load());
    return Guarded([&] {
      return session->Escape(code, in, inSize, out, outSize, actual, deadline);
    });
  }
  static constexpr CamEscapeDeviceVtbl kTable = {QueryInterface, Reference, Reference,
                                                 ErrorInfo, Escape};

  static HRESULT ReadEvent(T* t, CamEvent& event, uint32_t timeoutMs) {
    return Guarded([&] {
      auto current = [t](HRESULT& hr, uint32_t& replyTimeoutMs) {
        replyTimeoutMs = t->operationTimeoutMs.load();
        Session* session = t->connection.session.get();
        if (!session) hr = t->status;
        return session;
      };
      return t->gate.ReadEvent(current, event, timeoutMs);
    });
  }

  // CloseSession, the connection, the object: once its listener has stopped.
  static void Free(T* t) {
    {
      Gate::Turn turn(t->gate);
      Gate::Readers readers(t->gate);
      try {
        t->Disconnect();
      } catch (const std::bad_alloc&) {
      }
    }
    delete t;
  }

  static Listener::Read ListenerRead() {
    return [](void* t, CamEvent& e, uint32_t ms) { return ReadEvent(static_cast<T*>(t), e, ms); };
  }
  static Listener::Close ListenerClose() {
    return [](void* t) { Free(static_cast<T*>(t)); };
  }

  // The C functions' bodies.
  static void Close(T* t) {
    if (!t) return;
    // From the transport's own event callback: closed on the listener's thread when the
    // callback has returned.
    if (t->listener.OnItsThread()) return t->listener.CloseFromCallback();
    t->listener.Stop();
    Free(t);
  }
  static HRESULT SetTimeout(T* t, uint32_t operationTimeoutMs, uint32_t defaultMs) {
    if (!t) return E_INVALIDARG;
    t->operationTimeoutMs = OrDefault(operationTimeoutMs, defaultMs);
    return S_OK;
  }
  static HRESULT Status(T* t) {
    if (!t) return E_INVALIDARG;
    Gate::Turn turn(t->gate);
    const Session* session = t->connection.session.get();
    return session ? session->status() : t->status;
  }
  static HRESULT Reconnect(T* t) {
    if (!t) return E_INVALIDARG;
    Gate::Turn turn(t->gate);
    Gate::Readers readers(t->gate);
    return Guarded([&] { return t->Connect(); });
  }
  static HRESULT ReadEventFor(T* t, CamEvent* event, uint32_t timeoutMs) {
    if (!t || !event) return E_INVALIDARG;
    return ReadEvent(t, *event, timeoutMs);
  }
  static HRESULT SetEventCallback(T* t, CamEventCallback callback, void* context) {
    if (!t) return E_INVALIDARG;
    try {
      t->listener.Set(callback, context);
      return S_OK;
    } catch (const std::system_error&) {  // no thread could be started
      return E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  static uint32_t DroppedEvents(T* t) {
    if (!t) return 0;
    Gate::Turn turn(t->gate);
    const Session* session = t->connection.session.get();
    return session ? session->dropped() : 0;
  }
};

}  // namespace camtransport
