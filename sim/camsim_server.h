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
 * "::1", "0.0.0.0") and `port` (0: any free port; camsim_server_port tells which), on a
 * thread of its own, until camsim_server_stop. It takes one initiator at a time (Init
 * Command, then Init Event on a second connection) and answers GetDeviceInfo (0x1001) at
 * any time, OpenSession (0x1002) and CloseSession (0x1003), and within a session the ten
 * vendor operations from the camera's state, exactly as the in-process device does.
 * Other operations get 0x2005 (Operation Not Supported), every operation but the first
 * two outside a session 0x2003 (Session Not Open), a second OpenSession 0x201E. The
 * camera's getters and switches may be used from any thread while it serves; its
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

/* How the camera's responder misbehaves on the network, from the next operation
 * (CAMSIM_NET_INIT_FAIL: the next connection) on, until camsim_clear_faults (camsim.h).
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

/* The new server, listening, or null when it cannot listen there (or memory runs out). */
CamSimServer* camsim_listen(CamSim* camera, const char* address, uint16_t port);
/* The port it listens on (0 for a null server). */
uint16_t camsim_server_port(const CamSimServer* server);
/* Probe Responses received (to the probes of CAMSIM_NET_PROBE), and initiators that
 * completed both Inits. */
uint32_t camsim_server_probe_responses(const CamSimServer* server);
uint32_t camsim_server_connections(const CamSimServer* server);
/* Stops serving, closes every connection, waits for its thread and frees the server. A
 * null server is ignored. */
void camsim_server_stop(CamSimServer* server);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* CAMSIM_SERVER_H */
