// The single exit of every exported function: a failure anywhere inside an operation is
// raised as an integer marker carrying the HRESULT to return, and caught only at the
// operation's top. Nothing else is caught, and nothing escapes the C boundary.
//
// The operations read and write bytes through the wire layer's cursor (wire/cursor.h)
// with this helper's policy: an access outside the bytes ends the operation there.
#pragma once

#include "camsdk.h"
#include "wire/cursor.h"

namespace camsdk {

enum class FailureMarker : HRESULT {};

[[noreturn]] inline void Fail(HRESULT result) { throw static_cast<FailureMarker>(result); }

// A read past the end of the camera's answer: the answer is malformed.
struct EndMalformed {
  [[noreturn]] static void Outside() { Fail(E_CAM_MALFORMED); }
  static constexpr bool failed() { return false; }
};
// A write past a buffer the SDK sized itself: an internal fault, refused all the same.
struct EndFault {
  [[noreturn]] static void Outside() { Fail(E_FAIL); }
  static constexpr bool failed() { return false; }
};

// The operations' reader of camera bytes (at stated offsets, and from the front) and
// writer of commands.
using ByteReader = wire::View<EndMalformed>;
using ByteCursor = wire::Reader<EndMalformed>;
using ByteWriter = wire::Writer<EndFault>;
// The decoders pass the reader around by value: it stays a pointer and a size.
static_assert(sizeof(ByteReader) == sizeof(const uint8_t*) + sizeof(uint64_t));

// Ends the operation unless result is S_OK.
inline void Require(HRESULT result) {
  if (result != S_OK) Fail(result);
}

// Runs an operation's body, which returns its HRESULT or raises the marker. noexcept: any
// other exception would be a bug, and terminates instead of crossing into the host.
template <class Body>
HRESULT RunOperation(Body&& body) noexcept {
  try {
    return body();
  } catch (FailureMarker marker) {
    return static_cast<HRESULT>(marker);
  }
}

// The two checks every exported function starts with, in this order: every required
// pointer is non-null (E_INVALIDARG), then the session's device (E_NOINTERFACE).
template <class... Pointers>
CamSession& CheckArguments(CamSession* session, const Pointers*... required) {
  const bool allPresent = session != nullptr && ((required != nullptr) && ...);
  if (!allPresent) Fail(E_INVALIDARG);
  if (session->device == nullptr) Fail(E_NOINTERFACE);
  return *session;
}

}  // namespace camsdk
