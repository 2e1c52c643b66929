/*
 * camtransport.h - what every transport of the SDK shares: the results a transport's
 * device returns when the road to the camera fails, and the event record.
 *
 * A transport (camptpip.h for PTP/IP; others beside it) hands out a device for
 * CamSession.device and keeps one PTP session to the camera. The results below mean the
 * same on every transport, and so does the connection's state after them:
 *   in sync: the operation failed but the next one can run
 *            (CAM_TRANSPORT_E_INSUFFICIENT_BUFFER), or
 *   broken:  every later call fails at once with the same result, without touching the
 *            camera, until the transport reconnects (CAM_TRANSPORT_E_PROTOCOL,
 *            CAM_TRANSPORT_E_CLOSED, CAM_TRANSPORT_E_TIMEOUT, and
 *            CAM_TRANSPORT_E_CANCELLED once an exchange was under way).
 * A transport's header gives these its own names too (CAMPTPIP_E_PROTOCOL is
 * CAM_TRANSPORT_E_PROTOCOL).
 */
#ifndef CAMTRANSPORT_H
#define CAMTRANSPORT_H

#include <stdint.h>

#include "camsdk.h"

#if !defined(_WIN32) && !defined(E_NOTIMPL)
/* Off Windows, with its Windows value: the escape code is not one the transport knows. */
#define E_NOTIMPL ((HRESULT)0x80004001)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The camera broke the protocol: a length, type, code or transaction ID that does not
 * belong where it came, more or less data than announced, or something sent that no
 * request asked for. HRESULT_FROM_WIN32(ERROR_BAD_NET_RESP). Broken. */
#define CAM_TRANSPORT_E_PROTOCOL ((HRESULT)0x8007003A)
/* The camera closed or reset the connection, or went away (also in the middle of a
 * transfer), or a send failed. HRESULT_FROM_WIN32(ERROR_GRACEFUL_DISCONNECT). Broken. */
#define CAM_TRANSPORT_E_CLOSED ((HRESULT)0x800704CA)
/* The operation did not end within its timeout, whatever the camera sent meanwhile.
 * HRESULT_FROM_WIN32(ERROR_TIMEOUT). Broken. */
#define CAM_TRANSPORT_E_TIMEOUT ((HRESULT)0x800705B4)
/* The host asked the transport to give up (camptpip_set_cancel and its kind): the
 * operation's wait ended at once. Broken when the exchange was under way (the camera may
 * still answer it); in sync, with nothing sent, when the operation had not begun.
 * HRESULT_FROM_WIN32(ERROR_CANCELLED), the value of CAMPTP_E_STOPPED (camptp.h): a
 * download that the host stops this way returns that. */
#define CAM_TRANSPORT_E_CANCELLED ((HRESULT)0x800704C7)
/* The data-in phase does not fit the response buffer (outSize - 30 bytes): the data were
 * read to their end and dropped, and the response read. In sync; *actual is 0.
 * HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER); also returned, with nothing sent, for an
 * outSize below 30. */
#define CAM_TRANSPORT_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007A)

/* The longest data-in phase a transport accepts: what the escape's 32-bit byte count can
 * report after the answer's 30-byte header (0xFFFFFFE1). A camera that announces more
 * (PTP/IP's "unknown" length, all ones, among them) breaks the protocol. */
#define CAM_TRANSPORT_MAX_DATA_BYTES (0xFFFFFFFFu - CAM_RESPONSE_HEADER_SIZE)

/* The events a transport keeps until they are read. A transport reads the camera's
 * events only while its queue has room, and leaves the rest with the connection; one
 * that cannot hold the camera back drops the oldest when the queue is full, and counts
 * it (camptpip_dropped_events and its kind). */
#define CAM_EVENT_QUEUE_CAPACITY 64u

/* An event the camera sent: its code, its transaction ID, and numParams (0 to 3)
 * parameters (the rest zero). */
typedef struct CamEvent {
  uint16_t code;
  uint16_t reserved; /* 0 */
  uint32_t transactionId;
  uint32_t numParams;
  uint32_t params[3];
} CamEvent;

CAMSDK_ASSERT_LAYOUT(sizeof(CamEvent) == 24, "CamEvent is 24 bytes");

/* Called with each event the camera sends, on a thread of the transport's own, once the
 * host has set it (camptpip_set_event_callback and its kind on every transport): events
 * without polling. `event` is valid for the call only. */
typedef void (*CamEventCallback)(void* context, const CamEvent* event);

/* The name of a result a transport's device or function returned: "CAM_TRANSPORT_E_..."
 * for the five above, CamResultName (camsdk.h) for every other. Never null; the text is
 * static. A transport's header names its own results too (CamPtpIpResultName). */
static inline const char* CamTransportResultName(HRESULT hr) {
  switch (hr) {
    case CAM_TRANSPORT_E_PROTOCOL: return "CAM_TRANSPORT_E_PROTOCOL";
    case CAM_TRANSPORT_E_CLOSED: return "CAM_TRANSPORT_E_CLOSED";
    case CAM_TRANSPORT_E_TIMEOUT: return "CAM_TRANSPORT_E_TIMEOUT";
    case CAM_TRANSPORT_E_INSUFFICIENT_BUFFER: return "CAM_TRANSPORT_E_INSUFFICIENT_BUFFER";
    case CAM_TRANSPORT_E_CANCELLED: return "CAM_TRANSPORT_E_CANCELLED";
    default: return CamResultName(hr);
  }
}

#ifdef __cplusplus
}
#endif

#endif /* CAMTRANSPORT_H */
