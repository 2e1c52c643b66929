/*
 * camsim_server.h - the simulated camera over the network: its PTP/IP responder.
 *
 * Part of the camsim library (camsim.h), with the same rules: C linkage, only C types,
 * every function ignores a null argument.
 *
 *     CamSim* camera = camsim_create();
 *     CamSimServer* server = camsim_listen(camera, "127.0.0.1", 0);
 *     ... a host connects to 127.0.0.1:camsim_server_port(server) (camptpip.h) ...
 *     camsim_server_stop(server);
 *     camsim_destroy(camera);
 *
 * camsim_listen serves `camera` over PTP/IP (TCP) on `address` (numeric: "127.0.0.1",
 * "::1", "0.0.0.0") and `port` (0: any free port; camsim_server_port tells which), on
 * threads of its own, until camsim_server_stop. While it listens no other socket can
 * share the address; once it has stopped the address may be listened on again at once
 * (on Windows, once the connections it had have finished closing).
 *
 * It serves several initiators at once, as a camera with several clients does: each
 * opens its two connections (Init Command, answered with an Ack that carries a connection
 * number, then Init Event with that number on a second connection, which pairs the two)
 * and has its own PTP session over the one camera's state, whose operations are answered
 * one at a time. Each answers GetDeviceInfo (0x1001) at any time, OpenSession (0x1002)
 * and CloseSession (0x1003), and within its session the ten vendor operations from the
 * camera's state, exactly as the in-process device does. Other operations get 0x2005
 * (Operation Not Supported), every operation but the first two outside the initiator's
 * session 0x2003 (Session Not Open), a second OpenSession 0x201E.
 *
 * Bounds: CAMSIM_SERVER_MAX_HOSTS initiators at once, and of them at most half still
 * waiting for their event connection, each for at most 5 s; one more is answered Init
 * Fail with reason 2 (busy). An Init Event whose number no initiator waits for is
 * answered Init Fail with reason 1 (rejected) and closed; a connection whose first packet
 * is neither Init is closed, as is one whose first packet has not come whole within 5 s,
 * and one beyond 16 whose first packet has not come yet.
 *
 * The camera's getters and switches may be used from any thread while it serves; its
 * in-process device stays usable too. Stop the server before destroying the camera.
 * The camsim-server program does the same from the command line.
 */
#ifndef CAMSIM_SERVER_H
#define CAMSIM_SERVER_H

#include "camsim.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

/* How the camera's responder misbehaves on the network, from the next operation of any
 * initiator (CAMSIM_NET_INIT_FAIL: the next Init Command) on, until camsim_clear_faults
 * (camsim.h). Each fault spoils the answer to the initiator whose operation it is, and
 * the events go to that initiator's event connection.
 * The response-code and answer switches of camsim.h work over the network too; the
 * escape result and the reported count are the escape's own and do not cross it (the
 * transport counts the bytes it gets).
 *   CAMSIM_NET_NONE               none
 *   CAMSIM_NET_CLOSE_MID_DATA     sends half of the answer (the middle of a read's data,
 *                                 of a write's response) and closes both connections
 *   CAMSIM_NET_STALL              sends half of the answer and then nothing, until the
 *                                 initiator closes or the responder is stopped
 *   CAMSIM_NET_SHORT_LENGTH       the response packet's length field says 4 (below 8)
 *   CAMSIM_NET_HUGE_LENGTH        the response packet's length field says 0xFFFFFF00
 *   CAMSIM_NET_WRONG_TRANSACTION  data and response carry the transaction ID plus one
 *   CAMSIM_NET_OVERRUN            Start Data announces one byte less than is sent
 *   CAMSIM_NET_INIT_FAIL          Init Command is answered with Init Fail (busy)
 *   CAMSIM_NET_PROBE              before each answer, a Probe Request on the command and
 *                                 then on the event connection, each awaiting its
 *                                 Probe Response (not a fault: the protocol allows it)
 *   CAMSIM_NET_EVENTS             before each answer, an Event on the event connection:
 *                                 code 0xC001, the operation's transaction ID, and one
 *                                 parameter, the camera's exchange count (not a fault) */
#define CAMSIM_NET_NONE 0u
#define CAMSIM_NET_CLOSE_MID_DATA 1u
#define CAMSIM_NET_STALL 2u
#define CAMSIM_NET_SHORT_LENGTH 3u
#define CAMSIM_NET_HUGE_LENGTH 4u
#define CAMSIM_NET_WRONG_TRANSACTION 5u
#define CAMSIM_NET_OVERRUN 6u
#define CAMSIM_NET_INIT_FAIL 7u
#define CAMSIM_NET_PROBE 8u
#define CAMSIM_NET_EVENTS 9u
void camsim_fault_network(CamSim* camera, uint32_t kind);

typedef struct CamSimServer CamSimServer;

/* The initiators a server serves at once. */
#define CAMSIM_SERVER_MAX_HOSTS 16u

/* The new server, listening, or null when it cannot listen there, when memory or a
 * thread cannot be had, or when `camera` or `address` is null. On null the calling
 * thread's last error says why, in the system's own codes: errno on POSIX, GetLastError()
 * (the same as WSAGetLastError()) on Windows. EADDRINUSE (WSAEADDRINUSE): another socket
 * listens there; EADDRNOTAVAIL (WSAEADDRNOTAVAIL): not an address of this machine;
 * EACCES (WSAEACCES): a port this program may not use; EINVAL (WSAEINVAL): a null
 * argument or an address that is not numeric; ENOMEM (ERROR_NOT_ENOUGH_MEMORY), EAGAIN:
 * no memory, no thread. strerror or FormatMessage turn it into words, as camsim-server
 * does. */
CamSimServer* camsim_listen(CamSim* camera, const char* address, uint16_t port);
/* The port it listens on (0 for a null server). */
uint16_t camsim_server_port(const CamSimServer* server);
/* Probe Responses received (to the probes of CAMSIM_NET_PROBE), and initiators that
 * completed both Inits, since the server started. */
uint32_t camsim_server_probe_responses(const CamSimServer* server);
uint32_t camsim_server_connections(const CamSimServer* server);
/* Stops serving, closes every connection of every initiator, waits for all its threads
 * and frees the server: within about 50 ms, or up to 5 s while a write waits on an
 * initiator that does not read. A null server is ignored. */
void camsim_server_stop(CamSimServer* server);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* CAMSIM_SERVER_H */
