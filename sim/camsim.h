/*
 * camsim.h - the simulated camera, a plain C interface.
 *
 * The simulated camera is the camera's side of the wire: put camsim_device() in
 * CamSession.device and every call of the SDK is answered from the camera's own state.
 * It keeps what it is sent (the snap value, the clock adjustment, every field of settings
 * groups 1, 2 and 4, the focus entries, the file listing's request value), answers a
 * group 1 read with every field it holds, answers the movie data group and configuration
 * list reads from lists of its own, and the file listing from a table of five files
 * (stills and movies, one without a name). It checks every block it receives and answers
 * a bad one with 0x2002 (General Error), and an operation it does not know with 0x2005
 * (Operation Not Supported). Its fault switches make it misbehave so that a host can see
 * every error path without a camera.
 *
 * It is a shared library of its own (camsim.dll with its import library libcamsim.dll.a
 * and camsim.def; libcamsim.so) that exports exactly the camsim_ functions below, with C
 * linkage and only C types: hosts in any language can use it, MSVC-built ones through an
 * import library made from camsim.def (lib /def:camsim.def /machine:x64).
 *
 *     CamSim* camera = camsim_create();
 *     session.device = camsim_device(camera);
 *     ... call the SDK's functions with &session ...
 *     camsim_destroy(camera);
 *
 * A camera serves one session at a time, like the SDK's calls on that session; cameras
 * share nothing with each other. Every function ignores a null camera (a getter returns 0
 * and leaves its record as it was).
 */
#ifndef CAMSIM_H
#define CAMSIM_H

#include "camsdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What this header declares is what the library exports; it builds with everything else
 * hidden. */
#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

typedef struct CamSim CamSim;

/* A new camera in its initial state with no fault set, or null when memory runs out.
 * The caller destroys it with camsim_destroy. */
CamSim* camsim_create(void);
void camsim_destroy(CamSim* camera);

/* The pointer to put in CamSession.device: an object with the escape interface's layout
 * (CamEscapeDevice). Valid until the camera is destroyed. */
void* camsim_device(CamSim* camera);

/* ---------------------------------------------------------------------------------
 * Fault switches. Each applies to every exchange from then on, until
 * camsim_clear_faults. The camera still carries out the command it was sent: a fault
 * changes only what the escape returns.
 * ------------------------------------------------------------------------------ */

/* Answer every command with this PTP response code: the SDK returns
 * CAM_DEVICE_RESULT(code). */
void camsim_fault_response_code(CamSim* camera, uint16_t code);

/* Escape returns this result. A failure (negative) writes no answer, and the SDK returns
 * it as it is; S_FALSE (or another positive code) writes the answer, and the SDK returns
 * it without decoding. */
void camsim_fault_escape_result(CamSim* camera, HRESULT result);

/* Escape reports this byte count instead of the bytes it wrote. */
void camsim_fault_reported_count(CamSim* camera, uint32_t count);

/* Spoils the read data of every answer that has some (the writes' answers have none):
 *   CAMSIM_ANSWER_WHOLE         the answer as the camera built it
 *   CAMSIM_ANSWER_CUT           only the first half of the read data is sent, and the
 *                               count says so: the answer's own lengths reach past the
 *                               bytes received (E_CAM_MALFORMED from the tag-list reads
 *                               and the file listing; the group 1 read does not consult
 *                               the count, reads zeros in place of the missing bytes and
 *                               fails its checksum, E_CAM_CHECKSUM)
 *   CAMSIM_ANSWER_BAD_CHECKSUM  the checksum byte of the answers that carry one (the
 *                               group 1 read and the tag-list reads) is off by one:
 *                               E_CAM_CHECKSUM; the file listing carries none */
#define CAMSIM_ANSWER_WHOLE 0u
#define CAMSIM_ANSWER_CUT 1u
#define CAMSIM_ANSWER_BAD_CHECKSUM 2u
void camsim_fault_answer(CamSim* camera, uint32_t kind);

/* How the camera's PTP/IP responder (below) misbehaves on the network, from the next
 * operation (CAMSIM_NET_INIT_FAIL: the next connection) on. The response-code and answer
 * switches above work over the network too; the escape result and the reported count
 * are the escape's own and do not cross it (the transport counts the bytes it gets).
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

/* Clears every fault switch (the network's included). */
void camsim_clear_faults(CamSim* camera);

/* ---------------------------------------------------------------------------------
 * What the camera holds, and what it saw
 * ------------------------------------------------------------------------------ */

/* The commands it received (one per call of the SDK that reached Escape), whatever
 * their result. */
uint32_t camsim_exchanges(const CamSim* camera);

/* The latest snap value it accepted, and how many snap commands it accepted. */
uint16_t camsim_snap_value(const CamSim* camera);
uint32_t camsim_snap_count(const CamSim* camera);

/* The latest clock adjustment it accepted, and how many it accepted. */
void camsim_clock(const CamSim* camera, CamClockAdj* adjustment);
uint32_t camsim_clock_adjustments(const CamSim* camera);

/* Settings groups 1, 2 and 4: every field as the camera holds it (all zero at first; a
 * write changes the fields its mask marks), and the mask of the latest write. */
void camsim_group1(const CamSim* camera, CamDataGrp1* group);
void camsim_group2(const CamSim* camera, CamDataGrp2* group);
void camsim_group4(const CamSim* camera, CamDataGrp4* group);

/* The focus entries of the latest focus write it accepted, and how many it accepted.
 * camsim_focus_entry fills *entry with entry `index` and returns 1, or returns 0 when
 * there is no such entry; entry->value points at the camera's copy of the value
 * (count * element size bytes, null when there are none), valid until the next focus
 * write or until the camera is destroyed. */
uint32_t camsim_focus_count(const CamSim* camera);
int camsim_focus_entry(const CamSim* camera, uint32_t index, TagEntry* entry);
uint32_t camsim_focus_writes(const CamSim* camera);

/* The files it answers the file listing with, the request value of the latest listing,
 * and how many listings it answered. */
uint32_t camsim_file_count(const CamSim* camera);
uint32_t camsim_file_request(const CamSim* camera);
uint32_t camsim_file_listings(const CamSim* camera);

/* ---------------------------------------------------------------------------------
 * The camera over the network: a PTP/IP responder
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
 * ------------------------------------------------------------------------------ */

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

#endif /* CAMSIM_H */
