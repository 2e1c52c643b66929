/*
 * camusb.h - the USB transport, a plain C interface (Linux; macOS untested).
 *
 * The transport is a road to a camera on USB that speaks PTP through its still-image
 * interface (class 6, subclass 1, protocol 1). It finds such cameras, opens one, keeps a
 * PTP session with it, and hands out a device: an object with the escape interface's
 * layout (CamEscapeDevice, camsdk.h) that a host puts in CamSession.device exactly as it
 * puts a PTP/IP transport's device there (camptpip.h). The SDK's ten libraries then drive
 * the camera over USB, unchanged.
 *
 *     CamUsb* camera = NULL;
 *     HRESULT hr = camusb_open(0, 0, NULL, 0, &camera);   (the first camera found)
 *     if (SUCCEEDED(hr)) {
 *       session.device = camusb_device(camera);
 *       ... call the SDK's functions with &session ...
 *       camusb_close(camera);
 *     }
 *
 * It is a shared library of its own (libcamusb.so) exporting exactly the camusb_
 * functions below, with C linkage and only C types, over libusb 1.0. It does not contain
 * or need the SDK's libraries. It is not built for Windows, where WIA serves USB cameras
 * (camwia.h). On Linux the host needs read and write access to the camera's node in
 * /dev/bus/usb (a udev rule, or the plugdev group).
 *
 * What the device does. Escape(0x100, ...) is the PTP/IP transport's (camptpip.h): the
 * command container (NumParams parameters) on bulk-out, a write's data container after
 * it, the data-in phase from bulk-in straight into out from offset 30, the response
 * container into out's first 30 bytes, and *actual = 30 plus the data bytes received.
 * The transport keeps its own session (ID 1) and transaction IDs (OpenSession 0, then
 * 1, 2, ...). A response code other than 0x2001 is S_OK with the code in the answer (the
 * SDK turns it into CAM_DEVICE_RESULT(code)). Any other escape code gives E_NOTIMPL.
 *
 * The camera is not trusted. Every container's length is checked against its type and
 * against the bytes its transfers brought; the data of a read go straight into out, what
 * does not fit is read and dropped (CAMUSB_E_INSUFFICIENT_BUFFER, in sync); the
 * zero-length packet that follows a container whose length is a multiple of the
 * endpoint's packet size is expected and never taken for the next container. Results
 * and the connection's state afterwards are camtransport.h's:
 *   a container shorter or longer than its length says, or than its type holds, a wrong
 *   type, operation code or transaction ID, a data-in phase above CAMUSB_MAX_DATA_BYTES
 *   or beside a write's data, a malformed event: CAMUSB_E_PROTOCOL, broken;
 *   the device gone (unplugged, also in the middle of a transfer): CAMUSB_E_CLOSED,
 *   broken;
 *   no answer within the operation timeout, whatever else the camera sends meanwhile
 *   (events included): CAMUSB_E_TIMEOUT, broken, and camusb_reconnect opens a new
 *   session. When the camera never took the command container, nothing more is sent to
 *   it; else the transfer is cancelled, the camera is sent Cancel Request and asked its
 *   status (Get Device Status), and when that is not OK (or does not come) it is sent
 *   Device Reset, which ends its session;
 *   a halted (stalled) bulk-in endpoint, also in the middle of the data: the camera
 *   refused the operation; the halts are cleared and the camera's status (Get Device
 *   Status) is the operation's response code (0x2002 General Error when the status says
 *   OK): S_OK from the escape, the SDK's result CAM_DEVICE_RESULT(code), in sync. A
 *   camera that refuses the halt clear or the status request: CAMUSB_E_PROTOCOL; that
 *   does not answer them: CAMUSB_E_TIMEOUT; broken either way. A halted bulk-out
 *   endpoint: halts cleared, CAMUSB_E_PROTOCOL, broken.
 * Once broken, every later call (Escape, camusb_read_event) fails at once with the same
 * result, without touching the camera, until camusb_reconnect succeeds.
 *
 * Timeouts. Every call that talks to the camera (an operation, opening, closing,
 * reconnecting) ends within one operation timeout plus CAMUSB_TIMEOUT_SLACK_MS, whatever
 * the camera does. The recovery after a stall or a timeout is part of that time, not
 * added to it: an operation's transfers end CAMUSB_RECOVERY_MS (at most a quarter of the
 * timeout) before its deadline, and the recovery's requests share what is left, so that
 * Device Reset is sent even to a camera that answers none of them. Reconnecting gives
 * CloseSession of the old session at most half of its timeout, and opening the rest.
 *
 * Threads. Every function may be called from any thread. Calls on one transport take
 * turns in the order they arrived (one operation at a time), each waiting for its turn
 * no longer than its own timeout (an operation that does not get it returns
 * CAMUSB_E_TIMEOUT, having sent nothing, in sync), so several CamSessions may share one
 * device; the transport starts no thread (but the listener of
 * camusb_set_event_callback, and libusb its own event thread). camusb_close must not
 * overlap another call on the same transport, and nothing may use the transport or its
 * device after it.
 *
 * Events. The interrupt endpoint stands apart from the bulk pipes: events are read from
 * it by camusb_read_event and the listener only, beside any operation (which neither
 * waits for them nor takes them). They are read only while the queue of
 * CAM_EVENT_QUEUE_CAPACITY (camtransport.h) has room: each interrupt transfer is one
 * event, and the next is asked for only once the last is queued, so while the host
 * reads none the endpoint is not polled and the camera holds what follows (flow
 * control): no event is lost and none dropped. A camera that sends events without end
 * cannot hold an operation past its timeout.
 */
#ifndef CAMUSB_H
#define CAMUSB_H

#include <stdint.h>

#include "camtransport.h" /* E_NOTIMPL off Windows, too */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

/* Timeouts, in milliseconds, used when a call is given 0. */
#define CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS 10000u
/* What a call may take beyond its operation timeout: libusb's event handling and the
 * system's handing back of a cancelled transfer. (A system that holds a cancelled
 * transfer longer is waited for up to one more second, since the transfer may still
 * write into the caller's buffer; the transport is then broken.) */
#define CAMUSB_TIMEOUT_SLACK_MS 100u
/* The part of an operation's timeout kept for the recovery after a stall or a timeout
 * (at most a quarter of the timeout). */
#define CAMUSB_RECOVERY_MS 250u
/* The largest data-in phase of one operation accepted from the camera: what the escape's
 * 32-bit byte count can report. */
#define CAMUSB_MAX_DATA_BYTES CAM_TRANSPORT_MAX_DATA_BYTES /* 0xFFFFFFE1 */
/* The room for each of a listed camera's strings, NUL included; a longer string is cut. */
#define CAMUSB_MAX_STRING 128u
/* The most port numbers of a port path (USB 3's limit). */
#define CAMUSB_MAX_PORTS 7u
/* camusb_open's flags: detach a kernel driver bound to the interface before claiming it
 * (and attach it again on close). Without it, a bound driver makes the open fail. */
#define CAMUSB_DETACH_KERNEL_DRIVER 0x1u

/* ---------------------------------------------------------------------------------
 * Results. Besides S_OK, E_INVALIDARG (a null or malformed argument), E_OUTOFMEMORY and
 * E_NOTIMPL (an escape code other than 0x100), camtransport.h's, under their own names:
 * ------------------------------------------------------------------------------ */
#define CAMUSB_E_PROTOCOL CAM_TRANSPORT_E_PROTOCOL
#define CAMUSB_E_CLOSED CAM_TRANSPORT_E_CLOSED
#define CAMUSB_E_TIMEOUT CAM_TRANSPORT_E_TIMEOUT
#define CAMUSB_E_INSUFFICIENT_BUFFER CAM_TRANSPORT_E_INSUFFICIENT_BUFFER
/* The host gave up (camusb_set_cancel). Broken when a transfer was under way; in sync,
 * with nothing sent, when the operation began with the cancel raised. */
#define CAMUSB_E_CANCELLED CAM_TRANSPORT_E_CANCELLED
/* No camera with a still-image interface matches (none plugged in, or none with that bus
 * and address or serial). HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST). */
#define CAMUSB_E_NO_CAMERA ((HRESULT)0x80070037)
/* The camera's node cannot be opened: no permission. E_ACCESSDENIED. */
#define CAMUSB_E_ACCESS ((HRESULT)0x80070005)
/* The interface is claimed by another program, or a kernel driver is bound to it and
 * CAMUSB_DETACH_KERNEL_DRIVER was not given. HRESULT_FROM_WIN32(ERROR_BUSY). */
#define CAMUSB_E_BUSY ((HRESULT)0x800700AA)
/* libusb cannot start (no USB support on this system). HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED). */
#define CAMUSB_E_NO_USB ((HRESULT)0x80070032)
/* Opening: the camera refused OpenSession with response code `code`: 0xA0000000 | code,
 * as the SDK reports a refusal (CAM_DEVICE_RESULT in camsdk.h). */

/* ---------------------------------------------------------------------------------
 * Finding cameras
 * ------------------------------------------------------------------------------ */

/* One camera: a USB device with a still-image interface. Strings are ASCII as the
 * device sends them, every other character one '?' (also one outside the Basic
 * Multilingual Plane, which USB sends as two UTF-16 units), NUL-terminated, cut to
 * CAMUSB_MAX_STRING - 1 bytes; a string the device does not answer (or that cannot be
 * read because its node cannot be opened) is "". */
typedef struct CamUsbDevice {
  uint8_t bus;
  uint8_t address;
  uint8_t portCount;                /* entries of ports in use (0: a root device) */
  uint8_t ports[CAMUSB_MAX_PORTS];  /* the port path from the root hub */
  uint16_t vendorId;
  uint16_t productId;
  char manufacturer[CAMUSB_MAX_STRING];
  char product[CAMUSB_MAX_STRING];
  char serial[CAMUSB_MAX_STRING];
} CamUsbDevice;

CAMSDK_ASSERT_LAYOUT(sizeof(CamUsbDevice) == 14 + 3 * CAMUSB_MAX_STRING, "CamUsbDevice is 398 bytes");

/* Lists the cameras plugged in, in libusb's order. On success *countOut is the number
 * listed and *devicesOut an array of them in one block, which the caller frees with one
 * camusb_free_devices(*devicesOut) (or free()); with none, *devicesOut is NULL and
 * *countOut 0. Results: S_OK, E_INVALIDARG, E_OUTOFMEMORY, CAMUSB_E_NO_USB. */
HRESULT camusb_list_devices(CamUsbDevice** devicesOut, uint32_t* countOut);
void camusb_free_devices(CamUsbDevice* devices);

/* ---------------------------------------------------------------------------------
 * The transport
 * ------------------------------------------------------------------------------ */

typedef struct CamUsb CamUsb;

/* Opens a camera: the one at `bus` and `address` (both non-zero), else the one whose
 * serial string is `serial` (non-null), else the first listed. Claims its still-image
 * interface (detaching a kernel driver only with CAMUSB_DETACH_KERNEL_DRIVER), finds its
 * bulk-in, bulk-out and interrupt-in endpoints, and opens a PTP session, all within the
 * default operation timeout (camusb_open_with_timeout: one of the caller's). On S_OK
 * *transport is the new transport, to be closed with
 * camusb_close; on any failure *transport is null and nothing is left open. Results:
 * S_OK; E_INVALIDARG (null transport, unknown flags, a bus without an address or the
 * reverse); CAMUSB_E_NO_CAMERA; CAMUSB_E_ACCESS; CAMUSB_E_BUSY; CAMUSB_E_NO_USB;
 * CAMUSB_E_PROTOCOL (also: the interface lacks one of the three endpoints);
 * CAMUSB_E_CLOSED; CAMUSB_E_TIMEOUT; 0xA0000000 | code (OpenSession refused);
 * E_OUTOFMEMORY. */
HRESULT camusb_open(uint8_t bus, uint8_t address, const char* serial, uint32_t flags,
                    CamUsb** transport);

/* camusb_open within operationTimeoutMs (0: CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS), which is
 * also the transport's operation timeout from then on (camusb_set_timeout changes it).
 * Results as camusb_open. */
HRESULT camusb_open_with_timeout(uint8_t bus, uint8_t address, const char* serial, uint32_t flags,
                                 uint32_t operationTimeoutMs, CamUsb** transport);

/* camusb_open_with_timeout of the camera a text names, as a command line names it: NULL
 * or "" the first listed; "BUS:ADDR", two numbers from 1 to 255 (decimal, or hexadecimal
 * after 0x), the one at that bus and address (as camusb_list_devices gives them); any
 * other text the one whose serial string it is. Results as camusb_open. */
HRESULT camusb_open_by_name(const char* name, uint32_t flags, uint32_t operationTimeoutMs,
                            CamUsb** transport);

/* Sends CloseSession (when in sync; within the operation timeout, its recovery
 * included), releases the interface, closes the device and frees the transport. A null
 * transport is ignored. */
void camusb_close(CamUsb* transport);

/* The pointer to put in CamSession.device (null for a null transport). Valid until
 * camusb_close; it stays the same across camusb_reconnect. */
void* camusb_device(CamUsb* transport);

/* The time one operation may take (0: CAMUSB_DEFAULT_OPERATION_TIMEOUT_MS). S_OK, or
 * E_INVALIDARG for a null transport. */
HRESULT camusb_set_timeout(CamUsb* transport, uint32_t operationTimeoutMs);

/* Asks the operations to give up, from any thread, without waiting: with cancel non-zero
 * the transfer under way is cancelled within one slice of libusb's event handling
 * (50 ms), not at its timeout, and the operation returns CAMUSB_E_CANCELLED, as does every
 * one that begins while it stays raised (camusb_reconnect too); with 0 they run again. A
 * level, as camptpip_set_cancel's (camptpip.h), which a download's host uses the same way:
 * set the download's stop flag, raise it, lower it once the download has returned. An
 * exchange given up half way leaves the connection broken until camusb_reconnect (which
 * resets the camera first); events go on. S_OK, or E_INVALIDARG for a null transport. */
HRESULT camusb_set_cancel(CamUsb* transport, int32_t cancel);

/* S_OK while in sync; once broken, the result that broke it. E_INVALIDARG for null. */
HRESULT camusb_status(CamUsb* transport);

/* Closes what is left and opens the same camera again (the same bus and address, else
 * the same serial): a new session, transaction IDs from the start, the event queue and
 * its drop count emptied; all of it within one operation timeout (CloseSession, when in
 * sync, at most half of it). After a broken connection the camera is first sent Device
 * Reset and its halts are cleared. The device pointer stays valid. Results as
 * camusb_open; on a failure the transport stays broken with that result. */
HRESULT camusb_reconnect(CamUsb* transport);

/* Takes the oldest queued event into *event, waiting up to timeoutMs for one to arrive
 * when none is queued (0: only what has arrived). S_OK: *event is filled; S_FALSE: no
 * event, *event untouched; E_INVALIDARG for a null argument; when the connection is
 * broken (or breaks while reading), that result. */
HRESULT camusb_read_event(CamUsb* transport, CamEvent* event, uint32_t timeoutMs);

/* How many events were dropped because the queue was full since the session opened:
 * on USB always 0, since the endpoint is not read while the queue is full (the count is
 * kept, as every transport's, should that ever change). 0 for a null transport. */
uint32_t camusb_dropped_events(CamUsb* transport);

/* Events without polling, as camptpip_set_event_callback (camptpip.h): with a callback,
 * a thread of the transport's own waits for the camera's events (on the interrupt
 * endpoint, beside the operations: it holds none up) and calls callback(context, &event)
 * for each, in order, one at a time;
 * called again, it hands the running thread the new callback. With null it stops that
 * thread and waits until it has ended (a callback under way finishes first);
 * camusb_close stops it too. While a callback is set, events go to it: do not also call
 * camusb_read_event. The callback holds no lock of the transport and may call every
 * function of it; on its thread, a null callback ends the thread once it returns, and
 * camusb_close returns at once and closes the transport once it returns.
 * S_OK; E_INVALIDARG for a null transport; E_OUTOFMEMORY when no thread can be started. */
HRESULT camusb_set_event_callback(CamUsb* transport, CamEventCallback callback, void* context);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

/* The name of a result the transport returned: "CAMUSB_E_PROTOCOL" ... for its own,
 * CamResultName (camsdk.h) for every other (OpenSession refused: the response code's
 * name). Header-only; never null; the text is static. */
static inline const char* CamUsbResultName(HRESULT hr) {
  switch (hr) {
    case CAMUSB_E_PROTOCOL: return "CAMUSB_E_PROTOCOL";
    case CAMUSB_E_CLOSED: return "CAMUSB_E_CLOSED";
    case CAMUSB_E_TIMEOUT: return "CAMUSB_E_TIMEOUT";
    case CAMUSB_E_INSUFFICIENT_BUFFER: return "CAMUSB_E_INSUFFICIENT_BUFFER";
    case CAMUSB_E_CANCELLED: return "CAMUSB_E_CANCELLED";
    case CAMUSB_E_NO_CAMERA: return "CAMUSB_E_NO_CAMERA";
    case CAMUSB_E_ACCESS: return "CAMUSB_E_ACCESS";
    case CAMUSB_E_BUSY: return "CAMUSB_E_BUSY";
    case CAMUSB_E_NO_USB: return "CAMUSB_E_NO_USB";
    default: return CamResultName(hr);
  }
}

#ifdef __cplusplus
}
#endif

#endif /* CAMUSB_H */
