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
 * linkage and only C types: hosts in any language can use it, MSVC-built ones through the
 * package's import library, lib/camsim.lib (MinGW: lib/libcamsim.dll.a).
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
#include "camtransport.h"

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

/* ---------------------------------------------------------------------------------
 * Capture behaviours: what a tethering host must cope with, on every road (in-process,
 * camsim_server.h's PTP/IP, camsim-usb's USB). Each holds until camsim_clear_faults; a
 * value out of range is ignored. A capture is InitiateCapture (0x100E) or the snap
 * command; by default it adds one object (a JPG) and raises ObjectAdded (0x4002, the
 * handle) and then CaptureComplete (0x400D). The camera holds at most CAMSIM_MOST_OBJECTS
 * objects (its five files and what it captured): a capture that would hold more first
 * removes the oldest captured objects, raising ObjectRemoved (0x4003, the handle) for
 * each, so that a camera left capturing for a day keeps the same memory.
 *   CAMSIM_CAPTURE_OBJECTS           value 1 to CAMSIM_CAPTURE_MOST_OBJECTS: the objects
 *                                    each capture adds (a JPG, then RAWs, handles in
 *                                    order), one ObjectAdded each, before CaptureComplete
 *   CAMSIM_CAPTURE_DUPLICATE_ADDED   value 1: after a capture's ObjectAdded events, its
 *                                    first object's once more (before CaptureComplete);
 *                                    0: not
 *   CAMSIM_CAPTURE_COMPLETE_EVERY_MS value N: a CaptureComplete every N ms from this
 *                                    call on, with no capture behind it and transaction
 *                                    ID 0xFFFFFFFF (0: none). It goes out when the road
 *                                    looks (PTP/IP: after the host's next operation, or
 *                                    within 50 ms while it sends none; USB: when the host
 *                                    polls interrupt-in; in-process: camsim_read_event).
 * ------------------------------------------------------------------------------ */
#define CAMSIM_CAPTURE_OBJECTS 1u
#define CAMSIM_CAPTURE_DUPLICATE_ADDED 2u
#define CAMSIM_CAPTURE_COMPLETE_EVERY_MS 3u
#define CAMSIM_CAPTURE_MOST_OBJECTS 4u
#define CAMSIM_MOST_OBJECTS 1024u
void camsim_capture_behaviour(CamSim* camera, uint32_t behaviour, uint32_t value);

/* Clears every fault switch (the network faults of camsim_server.h and the capture
 * behaviours included). */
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

/* The next event the camera raised for the in-process host, waiting at most timeoutMs
 * for one: S_OK with *event filled, S_FALSE when none came (*event as it was),
 * E_INVALIDARG for a null camera or event. The in-process host is sent every event from
 * camsim_create on, of which the camera keeps the latest 256 (an older one not yet read
 * is gone). transactionId is the camera's count of commands (camsim_exchanges) when the
 * command that raised it came, 0xFFFFFFFF for the CaptureComplete timer's. The transports
 * send their hosts the same events on their own channels. */
HRESULT camsim_read_event(CamSim* camera, CamEvent* event, uint32_t timeoutMs);

/* The files it answers the file listing with, the request value of the latest listing,
 * and how many listings it answered. */
uint32_t camsim_file_count(const CamSim* camera);
uint32_t camsim_file_request(const CamSim* camera);
uint32_t camsim_file_listings(const CamSim* camera);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* CAMSIM_H */
