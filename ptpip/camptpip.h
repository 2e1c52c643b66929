/*
 * camptpip.h - the PTP/IP transport, a plain C interface.
 *
 * The transport is a road to a camera that speaks PTP over TCP/IP (PTP/IP). It connects
 * to the camera, opens a PTP session, and hands out a device: an object with the escape
 * interface's layout (CamEscapeDevice, camsdk.h) that a host puts in CamSession.device
 * exactly as it puts a camera's IWiaItemExtras or the simulated camera there. The SDK's
 * ten libraries then drive the camera over the network, unchanged.
 *
 *     CamPtpIp* camera = NULL;
 *     HRESULT hr = camptpip_connect("127.0.0.1", 0, &camera);   (port 15740)
 *     if (SUCCEEDED(hr)) {
 *       session.device = camptpip_device(camera);
 *       ... call the SDK's functions with &session ...
 *       camptpip_close(camera);
 *     }
 *
 * It is a shared library of its own (camptpip.dll with camptpip.def; libcamptpip.so)
 * exporting exactly the camptpip_ functions below, with C linkage and only C types. It
 * does not contain or need the SDK's libraries. On Windows it uses Winsock (ws2_32).
 *
 * What the device does. Escape(0x100, in, inSize, out, outSize, actual) reads the
 * PTP_VENDOR_DATA_IN the SDK wrote (OpCode, SessionId, TransactionId, Params[5],
 * NumParams, NextPhase, then the data of a write), sends an Operation Request with
 * NumParams parameters (a data-out phase when NextPhase is 4, the write data), receives
 * the data-in phase into out from offset 30 and the Operation Response into its first 30
 * bytes (ResponseCode, SessionId, TransactionId, Params[5]), and sets *actual to 30 plus
 * the data bytes received, as a WIA driver does. The SessionId and TransactionId the SDK
 * writes (0) are not used: the transport keeps its own session (ID 1) and transaction
 * IDs (OpenSession 0, then 1, 2, ... one per operation) and writes those it used into
 * the answer. Any other escape code gives E_NOTIMPL. A response code other than 0x2001
 * is not a failure of the escape: it returns S_OK with the code in the answer, and the
 * SDK turns it into CAM_DEVICE_RESULT(code).
 *
 * The peer is not trusted. Every packet's length is checked against what its type can
 * hold before anything is read into memory; the transport allocates nothing whose size
 * the peer chooses (the data of a read go straight into out, and what does not fit is
 * read and dropped); nothing the peer sends makes it read or write outside the caller's
 * buffers. A peer that breaks the protocol gets one of the results below, and the
 * connection is afterwards either
 *   in sync: the operation failed but the next one can run
 *            (CAMPTPIP_E_INSUFFICIENT_BUFFER), or
 *   broken:  every later call (Escape, camptpip_read_event) fails at once with the same
 *            result, without touching the network, until camptpip_reconnect succeeds
 *            (CAMPTPIP_E_PROTOCOL, CAMPTPIP_E_CLOSED, CAMPTPIP_E_TIMEOUT, and
 *            CAMPTPIP_E_CANCELLED when the host gave up an exchange under way).
 * camptpip_status tells which.
 *
 * Threads. Every function may be called from any thread. Calls on one transport take
 * turns on its connection in the order they arrived (one operation at a time), so
 * several CamSessions may share one device; the transport starts no thread of its own
 * unless the host sets an event callback. An operation waits for its turn at most its
 * timeout: one that does not get it by then returns CAMPTPIP_E_TIMEOUT, having sent
 * nothing, and the connection stays in sync (camptpip_status says S_OK); one that gets
 * it has its whole timeout for its exchange. A call on a shared transport therefore
 * ends within twice its timeout at most, and within one when it need not wait.
 * Events are read on their own connection and need nothing operations hold, so a
 * camptpip_read_event that waits, or a listener thread, never holds up an operation.
 * camptpip_close must not overlap another call on the same transport, and nothing may
 * use the transport or its device after it.
 *
 * Events and probes. The camera's events (the event connection) are read while the
 * host reads them (camptpip_read_event, or the listener of camptpip_set_event_callback),
 * and on the way by an operation when no reader is on them; each read takes what has
 * arrived in one go, and no more events than the queue of CAMPTPIP_EVENT_QUEUE_CAPACITY
 * has room for. The rest wait in the transport's buffer (64 KiB), the kernel's and TCP's
 * window: a camera that sends more than those hold while the host reads none is made to
 * wait, and nothing is lost (camptpip_dropped_events stays 0 on this transport). A host
 * that never reads events should know that such a camera, if it sends its answers only
 * after its events, answers late. Probe Requests are answered on either connection
 * during any call (on the event connection once the events before them are read); a host
 * that makes no call for a long time should call camptpip_read_event now and then, or
 * set an event callback, so that a camera which probes finds it alive.
 */
#ifndef CAMPTPIP_H
#define CAMPTPIP_H

#include <stdint.h>

#include "camsdk.h"
#include "camtransport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What this header declares is what the library exports; it builds with everything else
 * hidden. */
#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

/* The PTP/IP port a camera listens on when the address names none. */
#define CAMPTPIP_DEFAULT_PORT 15740
/* Timeouts, in milliseconds, used when a call is given 0. */
#define CAMPTPIP_DEFAULT_CONNECT_TIMEOUT_MS 5000u
#define CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS 10000u
/* The events kept until read. */
#define CAMPTPIP_EVENT_QUEUE_CAPACITY CAM_EVENT_QUEUE_CAPACITY /* 64 */
/* The largest data phase of one operation the transport accepts from the peer (bytes
 * announced by Start Data): what the escape's 32-bit byte count can report. A larger
 * announcement is CAMPTPIP_E_PROTOCOL. */
#define CAMPTPIP_MAX_DATA_BYTES CAM_TRANSPORT_MAX_DATA_BYTES /* 0xFFFFFFE1 */
/* The longest friendly name the camera may send in its Init Command Ack, in UTF-16 code
 * units with the NUL. */
#define CAMPTPIP_MAX_NAME_UNITS 256u

/* ---------------------------------------------------------------------------------
 * Results. Besides S_OK, E_INVALIDARG (a null or malformed argument), E_OUTOFMEMORY and
 * E_NOTIMPL (an escape code other than 0x100):
 * ------------------------------------------------------------------------------ */

/* The peer broke the protocol: a packet length below 8 or beyond what its type holds,
 * an unknown or unexpected packet type, a wrong transaction ID, more data than Start
 * Data announced (or End Data before all of it), an announced total above
 * CAMPTPIP_MAX_DATA_BYTES (0xFFFFFFFFFFFFFFFF, "unknown", included), an Init Ack that
 * does not parse. HRESULT_FROM_WIN32(ERROR_BAD_NET_RESP). The connection is broken. */
#define CAMPTPIP_E_PROTOCOL CAM_TRANSPORT_E_PROTOCOL /* ((HRESULT)0x8007003A) */
/* The peer closed or reset a connection (also in the middle of a packet), or a send
 * failed. HRESULT_FROM_WIN32(ERROR_GRACEFUL_DISCONNECT). The connection is broken. */
#define CAMPTPIP_E_CLOSED CAM_TRANSPORT_E_CLOSED /* ((HRESULT)0x800704CA) */
/* The peer did not answer (or stalled in the middle of a packet) within the operation
 * timeout; on connecting, the connect timeout ran out. HRESULT_FROM_WIN32(ERROR_TIMEOUT).
 * The connection is broken, except when the operation did not get its turn (other
 * threads' calls held the connection) within its timeout: nothing was sent, and the
 * connection is as it was. */
#define CAMPTPIP_E_TIMEOUT CAM_TRANSPORT_E_TIMEOUT /* ((HRESULT)0x800705B4) */
/* The data-in phase does not fit the response buffer (outSize - 30 bytes). The data were
 * read to their end and dropped, and the response read: the connection is in sync. *actual
 * is 0. HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER); also returned, with nothing sent,
 * for an outSize below 30. */
#define CAMPTPIP_E_INSUFFICIENT_BUFFER CAM_TRANSPORT_E_INSUFFICIENT_BUFFER /* ((HRESULT)0x8007007A) */
/* The host gave up (camptpip_set_cancel): the operation's wait ended at once.
 * HRESULT_FROM_WIN32(ERROR_CANCELLED), the value of CAMPTP_E_STOPPED. The connection is
 * broken when the exchange was under way; in sync, with nothing sent, when the
 * operation got its turn with the cancel already raised. */
#define CAMPTPIP_E_CANCELLED CAM_TRANSPORT_E_CANCELLED /* ((HRESULT)0x800704C7) */
/* Connecting: the camera answered Init Fail (it refused this host, or is busy).
 * HRESULT_FROM_WIN32(ERROR_REQUEST_REFUSED). */
#define CAMPTPIP_E_INIT_FAIL ((HRESULT)0x800710E0)
/* Connecting: no address of the host accepted a TCP connection.
 * HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED). */
#define CAMPTPIP_E_CONNECT_REFUSED ((HRESULT)0x800704C9)
/* Connecting: the host name does not resolve. HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND). */
#define CAMPTPIP_E_HOST_NOT_FOUND ((HRESULT)0x80072AF9)
/* Connecting: the camera refused OpenSession with response code `code`:
 * 0xA0000000 | code, as the SDK reports a refusal (CAM_DEVICE_RESULT in camsdk.h). */

/* ---------------------------------------------------------------------------------
 * The transport
 * ------------------------------------------------------------------------------ */

typedef struct CamPtpIp CamPtpIp;

/* The longest friendly name in a CamPtpIpIdentity, in UTF-8 bytes with the NUL. */
#define CAMPTPIP_MAX_NAME_BYTES 1024u

/* Who is at either end: this host as it introduces itself in Init Command Request, or a
 * camera as it answered in its Init Command Ack.
 *
 * Cameras that pair with a host (it is accepted once on the camera's own screen, say)
 * recognise it again by its GUID, and some by its name too: a host that wants to be
 * recognised generates its GUID once (16 random bytes), keeps it with its settings, and
 * sends the same GUID and name on every connection. To recognise a camera again, keep
 * its GUID. */
typedef struct CamPtpIpIdentity {
  uint8_t guid[16];                    /* as it goes on the wire */
  char name[CAMPTPIP_MAX_NAME_BYTES];  /* UTF-8, NUL-terminated */
  uint32_t protocolVersion;            /* a camera's: 0x00010000 is 1.0; a host's: not read
                                        * (1.0 is sent) */
} CamPtpIpIdentity;

/* Fills *identity with the identity camptpip_connect introduces this host with: the
 * GUID 63 61 6D 73 64 6B 2D 70 74 70 69 70 00 00 00 04 and the name "camsdk". A host
 * may change what it wants and pass it to camptpip_connect_as. S_OK, or E_INVALIDARG for
 * a null identity. */
HRESULT camptpip_default_identity(CamPtpIpIdentity* identity);

/* Connects to `address`, "HOST" or "HOST:PORT" (an IPv4 address, an IPv6 address in
 * brackets when a port follows, "[::1]:15740", or a name to resolve; every address of a
 * name is tried in turn), performs Init Command and Init Event on two TCP connections
 * and opens a PTP session. connectTimeoutMs bounds the whole of it, name resolution
 * excepted (0: CAMPTPIP_DEFAULT_CONNECT_TIMEOUT_MS). On S_OK *transport is the new
 * transport, to be closed with camptpip_close; on any failure *transport is null and
 * nothing is left open. Results: S_OK; E_INVALIDARG (null argument, an address that does
 * not parse, port 0); CAMPTPIP_E_HOST_NOT_FOUND; CAMPTPIP_E_CONNECT_REFUSED;
 * CAMPTPIP_E_TIMEOUT; CAMPTPIP_E_INIT_FAIL; CAMPTPIP_E_PROTOCOL; CAMPTPIP_E_CLOSED;
 * 0xA0000000 | code (OpenSession refused); E_OUTOFMEMORY. */
HRESULT camptpip_connect(const char* address, uint32_t connectTimeoutMs, CamPtpIp** transport);

/* camptpip_connect as `host` (camptpip_default_identity's when null): its GUID and its
 * name, which must be UTF-8 of at most 255 UTF-16 units, are sent in Init Command
 * Request, and again on every camptpip_reconnect. Results as camptpip_connect; a name
 * that is not UTF-8 or too long is E_INVALIDARG. */
HRESULT camptpip_connect_as(const char* address, uint32_t connectTimeoutMs,
                            const CamPtpIpIdentity* host, CamPtpIp** transport);

/* The camera's identity from its latest Init Command Ack: GUID, friendly name (UTF-16
 * units that are no character become U+FFFD) and protocol version. S_OK, or E_INVALIDARG
 * for a null argument. */
HRESULT camptpip_camera_identity(CamPtpIp* transport, CamPtpIpIdentity* camera);

/* Sends CloseSession (when the connection is in sync; a camera that does not answer
 * within the operation timeout is not waited for further), shuts both connections and
 * frees the transport. A null transport is ignored. */
void camptpip_close(CamPtpIp* transport);

/* The pointer to put in CamSession.device (null for a null transport). Valid until
 * camptpip_close; it stays the same across camptpip_reconnect. */
void* camptpip_device(CamPtpIp* transport);

/* Sets the time one operation may take from its request to its response, each
 * operation's own, and the longest it waits for its turn before that when other threads
 * share the transport (0: CAMPTPIP_DEFAULT_OPERATION_TIMEOUT_MS). It applies from the
 * next call. S_OK, or E_INVALIDARG for a null transport. */
HRESULT camptpip_set_timeout(CamPtpIp* transport, uint32_t operationTimeoutMs);

/* Asks the operations to give up, from any thread, without waiting for anything: with
 * cancel non-zero, the operation under way ends its wait at once (a few milliseconds, not
 * its timeout) and returns CAMPTPIP_E_CANCELLED, and so does every operation that begins
 * while it stays raised; with 0, operations run again. It is a level, not a one-shot, so
 * that a host which raises it while no operation is under way (a download between two
 * requests) still stops the next one; lower it once the call it stopped has returned.
 * It reaches every operation on the transport, whichever thread made it, and
 * camptpip_reconnect (which returns it, and leaves the transport broken with it); event
 * reads (camptpip_read_event, the listener) go on.
 *
 * An exchange given up half way leaves the connection broken (CAMPTPIP_E_CANCELLED)
 * until camptpip_reconnect: the camera may still be sending the answer, and this
 * transport does not wait for it (a camera that stalls would hold the host again). An
 * operation that got its turn while it was raised sent nothing: in sync. A download
 * (camptp.h) the host stops this way returns CAMPTP_E_STOPPED (the same value) within a
 * few milliseconds, and leaves nothing half-written.
 *     stop = 1;                          (the download's CamPtpDownloadOptions.stop)
 *     camptpip_set_cancel(camera, 1);    ... once the download has returned:
 *     camptpip_set_cancel(camera, 0);    camptpip_reconnect(camera) if it is broken
 * S_OK, or E_INVALIDARG for a null transport. */
HRESULT camptpip_set_cancel(CamPtpIp* transport, int32_t cancel);

/* S_OK while the connection is in sync; once it is broken, the result that broke it
 * (which every call returns until a reconnect). E_INVALIDARG for a null transport. */
HRESULT camptpip_status(CamPtpIp* transport);

/* Shuts what is left of the connections and connects again to the same address with the
 * same timeouts: a new session, transaction IDs from the start, the event queue and its
 * drop count emptied. The device pointer stays valid. Results as camptpip_connect; on a
 * failure the transport stays broken with that result. */
HRESULT camptpip_reconnect(CamPtpIp* transport);

/* An event the camera sent (camtransport.h): its code, its transaction ID, and
 * numParams (0 to 3) parameters (the rest zero). Every transport reads events into the
 * same record. */
typedef CamEvent CamPtpIpEvent;

/* Takes the oldest event into *event, waiting up to timeoutMs for one to arrive when
 * none is queued (0: only what has arrived). One thread at a time reads (another waits
 * its turn within its own timeout). S_OK: *event is filled; S_FALSE: no event, *event
 * untouched; E_INVALIDARG for a null argument; when the connection is broken (or breaks
 * while reading: the event connection closed, or a packet that is no event or probe),
 * that result. */
HRESULT camptpip_read_event(CamPtpIp* transport, CamEvent* event, uint32_t timeoutMs);

/* Events without polling. With a callback, starts a thread of the transport's own that
 * waits for the camera's events (beside operations, never holding them up) and calls
 * callback(context, &event) for each, in order, one at a time; called again, it hands
 * the running thread the new callback and context. Any number of threads may call it at
 * once; the last call's callback stands. With a null callback it
 * stops that thread and waits until it has ended: a callback under way finishes first.
 * camptpip_close stops it too. While a callback is set, events go to it, and
 * camptpip_read_event on another thread would take them from it: use one or the other.
 * A connection that breaks stops the events until camptpip_reconnect; the thread waits.
 *
 * The callback runs on the transport's thread and holds no lock of it, so it may call
 * every function of this transport, operations through its device included (they take
 * their turn like any other thread's). On that thread, camptpip_set_event_callback with
 * null ends the thread once the callback returns (it does not wait for itself), and
 * camptpip_close returns at once and closes the transport once the callback returns:
 * neither deadlocks, and nothing may use the transport after that close.
 * S_OK; E_INVALIDARG for a null transport; E_OUTOFMEMORY when no thread can be started. */
HRESULT camptpip_set_event_callback(CamPtpIp* transport, CamEventCallback callback,
                                    void* context);

/* How many events were dropped because the queue was full since the connection opened.
 * On PTP/IP none is: the transport reads only what the queue can hold, and TCP holds
 * the camera back (the count is every transport's; USB's may drop). */
uint32_t camptpip_dropped_events(CamPtpIp* transport);

/* ---------------------------------------------------------------------------------
 * Finding cameras on the network (DNS-SD)
 *
 * PTP/IP cameras announce themselves by multicast DNS service discovery under the service
 * type _ptp._tcp: an instance name (the camera's name, UTF-8, any characters), the host
 * and port it listens on, its addresses and TXT strings. camptpip_discover browses the
 * local link for them. Everything the network sends is treated as hostile: answers are
 * read through a bounded reader, a message that breaks a rule of DNS (a compression
 * pointer that does not point back, a label over 63 bytes, a name over 255, counts or
 * lengths beyond the bytes) is dropped whole, and what the browse keeps is bounded
 * (CAMPTPIP_DISCOVER_MAX_CAMERAS cameras, the fields below).
 * ------------------------------------------------------------------------------ */

/* A browse lasts this long when given 0 milliseconds. */
#define CAMPTPIP_DEFAULT_DISCOVER_MS 2000u
/* The cameras one browse keeps track of; further ones are not reported. */
#define CAMPTPIP_DISCOVER_MAX_CAMERAS 64u
/* The fields' bounds, NULs included. An instance name is one DNS label (63 bytes); a
 * host name is up to 255 bytes in DNS, and up to four times that written with escapes. */
#define CAMPTPIP_MAX_INSTANCE_BYTES 64u
#define CAMPTPIP_MAX_HOST_NAME_BYTES 1024u
#define CAMPTPIP_MAX_ADDRESSES 4u
#define CAMPTPIP_MAX_TXT_ENTRIES 16u
#define CAMPTPIP_MAX_TXT_ENTRY_BYTES 256u

/* No multicast DNS socket can be opened, or no route to the group on this machine.
 * HRESULT_FROM_WIN32(ERROR_NETWORK_UNREACHABLE). */
#define CAMPTPIP_E_NO_NETWORK ((HRESULT)0x800704CF)

/* One TXT string of a camera, "key=value" or "key" as sent: `size` bytes (a value may
 * hold any byte, a NUL too), followed by a NUL. */
typedef struct CamPtpIpTxtEntry {
  uint32_t size;
  char text[CAMPTPIP_MAX_TXT_ENTRY_BYTES];
} CamPtpIpTxtEntry;

/* A camera on the network as it announced itself. */
typedef struct CamPtpIpCamera {
  /* The instance name, UTF-8, NUL-terminated: what camptpip_connect's host needs is
   * below; this is the name to show and to find the camera by again. */
  char instance[CAMPTPIP_MAX_INSTANCE_BYTES];
  /* The host it runs on, from its SRV record: "camera-1.local" (no final dot; a '.' or
   * '\' inside a label is escaped with '\', a control byte written \DDD). */
  char hostName[CAMPTPIP_MAX_HOST_NAME_BYTES];
  uint16_t port;
  /* Its addresses (the host's A and AAAA records), in network byte order, the first
   * CAMPTPIP_MAX_ADDRESSES of each family. A link-local IPv6 address (fe80::/10) reaches
   * the camera only through the interface it came on, which the record does not name:
   * connect to an IPv4 address, or a routable IPv6 one, where there is one. */
  uint32_t ipv4Count;
  uint8_t ipv4[CAMPTPIP_MAX_ADDRESSES][4];
  uint32_t ipv6Count;
  uint8_t ipv6[CAMPTPIP_MAX_ADDRESSES][16];
  /* Its TXT strings, the first CAMPTPIP_MAX_TXT_ENTRIES; a longer one is cut to 255 bytes
   * (the most one DNS string holds anyway). An empty string (a TXT record with no
   * strings) is not an entry. */
  uint32_t txtCount;
  CamPtpIpTxtEntry txt[CAMPTPIP_MAX_TXT_ENTRIES];
} CamPtpIpCamera;

/* What a discovery callback is told. */
#define CAMPTPIP_CAMERA_FOUND 1 /* first seen, with its host, port, an address (and TXT) */
#define CAMPTPIP_CAMERA_GONE 2  /* it said goodbye (TTL 0), or its records expired; the
                                 * record holds what was last known of it (no address when
                                 * its host changed since) */

/* What the callback returns: go on browsing, or end the browse now. */
#define CAMPTPIP_DISCOVER_CONTINUE 0
#define CAMPTPIP_DISCOVER_STOP 1

/* Called on the thread that called camptpip_discover, one call at a time. `camera` is
 * valid during the call only. A camera is reported FOUND once, and GONE at most once
 * after that (then FOUND again should it come back). */
typedef int (*CamPtpIpDiscoverCallback)(void* context, int what, const CamPtpIpCamera* camera);

/* Use the SDK's own multicast DNS querier even where the platform has a discovery
 * service (docs/api.md says which a platform uses). */
#define CAMPTPIP_DISCOVER_OWN_QUERIER 0x1u

/* Browses for _ptp._tcp cameras for timeoutMs milliseconds (0: CAMPTPIP_DEFAULT_DISCOVER_MS)
 * or until the callback returns CAMPTPIP_DISCOVER_STOP, calling it for each camera found
 * and each that leaves. The querier asks at once and again after 1, 2, 4 ... seconds
 * (with the cameras it knows, so they need not answer again), asks a camera for what its
 * answer left out (SRV, TXT, addresses), and hears the announcements and goodbyes that
 * cameras multicast meanwhile. A camera is reported once its host, port, TXT and an
 * address are known; one still without TXT when the time is up is reported then. The call
 * returns by its time, whatever arrives; nothing of the browse outlives it.
 * Results: S_OK (the time ran out, or the callback stopped it; cameras found or not);
 * E_INVALIDARG (a null callback, an unknown flag); CAMPTPIP_E_NO_NETWORK; E_OUTOFMEMORY. */
HRESULT camptpip_discover(uint32_t timeoutMs, uint32_t flags, CamPtpIpDiscoverCallback callback,
                          void* context);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

/* The name of a result the transport returned: "CAMPTPIP_E_PROTOCOL" ...
 * "CAMPTPIP_E_NO_NETWORK" for its own, CamResultName (camsdk.h) for every other
 * (OpenSession refused: the response code's name). Header-only; never null; the text is
 * static. */
static inline const char* CamPtpIpResultName(HRESULT hr) {
  switch (hr) {
    case CAMPTPIP_E_PROTOCOL: return "CAMPTPIP_E_PROTOCOL";
    case CAMPTPIP_E_CLOSED: return "CAMPTPIP_E_CLOSED";
    case CAMPTPIP_E_TIMEOUT: return "CAMPTPIP_E_TIMEOUT";
    case CAMPTPIP_E_INSUFFICIENT_BUFFER: return "CAMPTPIP_E_INSUFFICIENT_BUFFER";
    case CAMPTPIP_E_CANCELLED: return "CAMPTPIP_E_CANCELLED";
    case CAMPTPIP_E_INIT_FAIL: return "CAMPTPIP_E_INIT_FAIL";
    case CAMPTPIP_E_CONNECT_REFUSED: return "CAMPTPIP_E_CONNECT_REFUSED";
    case CAMPTPIP_E_HOST_NOT_FOUND: return "CAMPTPIP_E_HOST_NOT_FOUND";
    case CAMPTPIP_E_NO_NETWORK: return "CAMPTPIP_E_NO_NETWORK";
    default: return CamResultName(hr);
  }
}

#ifdef __cplusplus
}
#endif

#endif /* CAMPTPIP_H */
