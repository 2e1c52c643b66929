/*
 * camsdk.h - camera-control SDK, public interface.
 *
 * The SDK is ten small shared libraries. Each exports exactly one function, named
 * below, that performs one vendor operation on a camera through the PTP vendor escape
 * of the camera's IWiaItemExtras interface (IWiaItemExtras::Escape with
 * ESCAPE_PTP_VENDOR_COMMAND):
 *
 *   library (NEXAL_<Op>.dll, libNEXAL_<Op>.so)   exported function
 *   NEXAL_GetCamDataGrp1                          nxl_GetCamDataGrp1
 *   NEXAL_SetCamDataGrp1                          nxl_SetCamDataGrp1
 *   NEXAL_SetCamDataGrp2                          nxl_SetCamDataGrp2
 *   NEXAL_SetCamDataGrp4                          nxl_SetCamDataGrp4
 *   NEXAL_GetCamDataGroupMovie                    nxl_GetCamDataGroupMovie
 *   NEXAL_ConfigAPI                               nxl_ConfigAPI
 *   NEXAL_SetCamDataGroupFocus                    nxl_SetCamDataGroupFocus
 *   NEXAL_GetMovieFileInfo                        nxl_GetMovieFileInfo
 *   NEXAL_SnapCommand                             nxl_SnapCommand
 *   NEXAL_SetCamClockAdj                          nxl_SetCamClockAdj
 *
 * How a call works. The host owns a CamSession: the device interface and two pairs of
 * exchange buffers (a short pair and a long pair) with their sizes. Every call checks its
 * pointer arguments (E_INVALIDARG) and then session->device (E_NOINTERFACE), writing
 * nothing before both checks pass; builds one vendor command in the pair's command
 * buffer; calls Escape once; records the lengths in the session; turns the escape's
 * result and the camera's response code into one HRESULT; and, for a read, checks the
 * answer and decodes it into the caller's records. The SDK keeps no state between calls,
 * starts no thread and takes no lock. Calls on one session must not overlap; calls on
 * different sessions share nothing.
 *
 * Threads and COM apartments. Each call runs wholly on the calling thread: the SDK calls
 * session->device's Escape directly on that thread, once, and never marshals the
 * interface, creates an apartment, calls CoInitialize(Ex) or switches threads. A host
 * that stores a camera's IWiaItemExtras must therefore call from a thread where that
 * pointer may be used: a thread of the apartment that obtained it (for a pointer from a
 * single-threaded apartment, that very thread; for one from the multithreaded
 * apartment, any thread of it). To call from another thread, marshal the interface to
 * it first (CoMarshalInterThreadInterfaceInStream and
 * CoGetInterfaceAndReleaseStream, or the global interface table) and store the proxy
 * you get there in the session. A device that is not a COM object (the simulated
 * camera, a host's own CamEscapeDevice) follows only its own threading rules.
 *
 * Results common to every function:
 *   S_OK               the camera accepted the command (response code 0x2001)
 *   E_INVALIDARG       a required pointer argument is null; nothing was written
 *   E_NOINTERFACE      session->device is null; nothing was written
 *   E_FAIL             the command or response buffer of the pair the operation uses is
 *                      null, or its recorded size is too small (command: 38 bytes plus
 *                      the data phase; response: 30 bytes); only longPairInUse may have
 *                      been written (reads)
 *   CAM_DEVICE_RESULT(code)   the camera answered with a response code other than
 *                      0x2001: 0xA0000000 | code (Device Busy, 0x2019, gives 0xA0002019).
 *   any other          Escape itself failed (its HRESULT, as returned), or succeeded with
 *                      a code other than S_OK (S_FALSE), which is returned unchanged
 *                      with nothing decoded.
 * The response code is the first two bytes of the response buffer, which the exchange
 * zero-filled before the escape wrote into it: the classification follows the bytes in
 * the buffer, not the byte count the escape reported. An escape that writes nothing
 * leaves code 0 (0xA0000000); one that writes the single byte 01 leaves code 0x0001
 * (0xA0000001); one that writes 01 20 and reports a count of 0 gives S_OK.
 * A success code from the escape other than S_OK (S_FALSE) is returned as it is: the
 * call decodes nothing and writes no record (the group 1 read only zeroes the mask).
 * Test a call with hr == S_OK, not SUCCEEDED(hr).
 * A failed call leaves the caller's records as they were and holds no memory.
 * CamResultName below names every result.
 *
 * Memory. The only memory the SDK hands out is the tagged-entry lists returned by
 * nxl_GetCamDataGroupMovie and nxl_ConfigAPI: the entry array and each value block.
 * Release each block with the function of its platform:
 *   Windows        CoTaskMemFree of ole32.dll (the blocks come from CoTaskMemAlloc)
 *   elsewhere      free of the C library (the blocks come from its malloc); the
 *                  CoTaskMemFree this header defines off Windows calls exactly that, and
 *                  a host in another language calls the C library's free by name
 *                  (libc.so.6 on Linux)
 * Both are functions any language can reach by name. See TagEntryList.
 *
 * Off Windows the same functions exist with the same layouts; a host supplies its own
 * object with the escape interface's layout (CamEscapeDevice below) in session->device.
 * The simulated camera (camsim.h, its own library) is such an object on every platform.
 * docs/api.md says all of this function by function.
 */
#ifndef CAMSDK_H
#define CAMSDK_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#else
#include <stdlib.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------
 * Version
 * ------------------------------------------------------------------------------ */

/* The version of this header and of the libraries built with it (each library's file
 * and product version, VERSIONINFO on Windows and the .so's version on Linux). The
 * build takes the project's version from these four lines. Releases with the same
 * MAJOR.MINOR keep the ABI: every library, its one function's signature, every record's
 * layout and every constant's value stay as they are, and a host built against one of
 * them runs with any other. A change that breaks the ABI comes with a new MINOR (while
 * MAJOR is 0) or MAJOR. */
#define CAMSDK_VERSION_MAJOR 0
#define CAMSDK_VERSION_MINOR 0
#define CAMSDK_VERSION_PATCH 0
#define CAMSDK_VERSION_TWEAK 4
#define CAMSDK_VERSION_TEXT_(x) #x
#define CAMSDK_VERSION_TEXT(x) CAMSDK_VERSION_TEXT_(x)
/* "0.0.0.4" */
#define CAMSDK_VERSION_STRING                                                          \
  CAMSDK_VERSION_TEXT(CAMSDK_VERSION_MAJOR) "." CAMSDK_VERSION_TEXT(CAMSDK_VERSION_MINOR) "." \
      CAMSDK_VERSION_TEXT(CAMSDK_VERSION_PATCH) "." CAMSDK_VERSION_TEXT(CAMSDK_VERSION_TWEAK)

/* ---------------------------------------------------------------------------------
 * Result codes
 * ------------------------------------------------------------------------------ */

#if !defined(_WIN32)
/* Off Windows: the Windows definitions and values of the codes the SDK returns. */
typedef int32_t HRESULT;
#define S_OK ((HRESULT)0x00000000)
#define S_FALSE ((HRESULT)0x00000001)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

/* Frees a block the SDK allocated (the entry array and values of a TagEntryList). Off
 * Windows the SDK allocates with the C library's malloc, so this is the C library's
 * free, which hosts that do not include this header call directly. */
static inline void CoTaskMemFree(void* block) { free(block); }
#endif

/* The camera refused the command: 0xA0000000 OR its 16-bit PTP response code. */
#define CAM_DEVICE_RESULT(code) ((HRESULT)(0xA0000000u | ((uint32_t)(code)&0xFFFFu)))
/* True when hr is a camera refusal; CAM_RESPONSE_CODE(hr) is then the camera's code. */
#define CAM_IS_DEVICE_RESULT(hr) ((((uint32_t)(hr)) & 0xFFFF0000u) == 0xA0000000u)
#define CAM_RESPONSE_CODE(hr) ((uint16_t)(((uint32_t)(hr)) & 0xFFFFu))

/* A received block failed its checksum. Equal to CAM_DEVICE_RESULT(0xA081): a camera
 * refusal with that code cannot be told apart from it. */
#define E_CAM_CHECKSUM ((HRESULT)0xA000A081)
/* The camera's answer does not fit the buffers it arrived in: a length, count, offset
 * or text reaches outside the bytes received (HRESULT_FROM_WIN32(ERROR_INVALID_DATA)).
 * Nothing the caller owns was changed. */
#define E_CAM_MALFORMED ((HRESULT)0x8007000D)
/* The camera's answer did not fit the response buffer of the pair in use: the escape
 * (the simulated camera, a transport, a driver that reports it so) had more bytes than
 * the recorded response size and returned HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
 * which the SDK passes on as every escape result. Nothing was decoded. On the long pair
 * (the tag-list reads, the file listing) give the session a larger longResponse buffer:
 * 30 bytes of header plus the longest read data the camera sends (1 MiB holds any answer
 * of the simulated camera many times over). The transports' own name for it is
 * CAM_TRANSPORT_E_INSUFFICIENT_BUFFER (camtransport.h). */
#define E_CAM_INSUFFICIENT_BUFFER ((HRESULT)0x8007007A)

/* PTP response code of an accepted command. */
#define CAM_RESPONSE_OK 0x2001

/* ---------------------------------------------------------------------------------
 * The device: the escape interface's layout
 * ------------------------------------------------------------------------------ */

/* session->device points at an object whose first member points at this table: the
 * layout of IWiaItemExtras. On Windows store the camera's IWiaItemExtras pointer; off
 * Windows, or for a simulated camera, supply any object with this layout. The SDK calls
 * only Escape, and never AddRef or Release. */
typedef struct CamEscapeDevice CamEscapeDevice;
typedef struct CamEscapeDeviceVtbl {
  HRESULT (*QueryInterface)(CamEscapeDevice* self, const void* iid, void** object);
  uint32_t (*AddRef)(CamEscapeDevice* self);
  uint32_t (*Release)(CamEscapeDevice* self);
  HRESULT (*GetExtendedErrorInfo)(CamEscapeDevice* self, void** errorText);
  /* code is 0x100 (ESCAPE_PTP_VENDOR_COMMAND); in holds inSize command bytes; out has
   * outSize bytes for the answer; *actual (0 on entry) receives the bytes written. */
  HRESULT (*Escape)(CamEscapeDevice* self, uint32_t code, uint8_t* in, uint32_t inSize,
                    uint8_t* out, uint32_t outSize, uint32_t* actual);
} CamEscapeDeviceVtbl;
struct CamEscapeDevice {
  const CamEscapeDeviceVtbl* lpVtbl;
};

/* ---------------------------------------------------------------------------------
 * The session record
 * ------------------------------------------------------------------------------ */

/* Created, filled, owned and freed by the host; passed first to every function. The SDK
 * never allocates or frees it or its buffers; CamSessionInit below fills it. Minimum
 * buffer sizes (CAM_SHORT_COMMAND_MIN_SIZE and the others below):
 *   shortCommand  293 bytes (38 + 255, the longest focus write)
 *   shortResponse 287 bytes (30 + 257, the farthest byte a data group 1 read examines)
 *   longCommand    38 bytes
 *   longResponse  the longest answer to the three long reads (tag lists, file listing)
 * Every exchange zero-fills both buffers of its pair up to their recorded sizes and
 * offers the recorded response size to the escape. The SDK reads and writes no byte of
 * a buffer beyond its recorded size. */
typedef struct CamSession {
  void* device;                /* the camera's IWiaItemExtras (or a CamEscapeDevice) */
  uint8_t hostReserved[8];     /* the host's own; never read or written by the SDK */
  uint8_t* shortCommand;       /* short pair: command buffer */
  uint8_t* shortResponse;      /* short pair: response buffer */
  uint8_t* longCommand;        /* long pair: command buffer */
  uint8_t* longResponse;       /* long pair: response buffer */
  uint32_t shortCommandSize;   /* byte size of shortCommand */
  uint32_t shortResponseSize;  /* byte size of shortResponse */
  uint32_t lastCommandLength;  /* set by each exchange: command bytes handed to Escape */
  uint32_t lastResponseLength; /* set by each exchange: byte count Escape reported */
  uint32_t longPairInUse;      /* set by each exchange: 1 long pair, 0 short pair */
  uint32_t exchangeStarted;    /* set to 1 by each exchange that passed the buffer check */
  uint32_t longCommandSize;    /* byte size of longCommand */
  uint32_t longResponseSize;   /* byte size of longResponse */
} CamSession;

/* ---------------------------------------------------------------------------------
 * Buffer sizes and filling a session
 * ------------------------------------------------------------------------------ */

/* Buffer sizes that are enough for every call (see CamSession): a smaller buffer works
 * only for the calls whose command or answer fits it. A long response buffer must also
 * hold the longest answer the host expects to the three long reads. */
#define CAM_SHORT_COMMAND_MIN_SIZE 293u  /* 38 + 255, the longest focus write */
#define CAM_SHORT_RESPONSE_MIN_SIZE 287u /* 30 + 257, the farthest byte a group 1 read examines */
#define CAM_LONG_COMMAND_MIN_SIZE 38u    /* a command without a data phase */
/* The response header ahead of the read data: the read data, and the file listing's
 * *dataOut, begin this many bytes into the response buffer. */
#define CAM_RESPONSE_HEADER_SIZE 30u

/* ---------------------------------------------------------------------------------
 * The escape's request and answer, for those who write a device
 * ------------------------------------------------------------------------------ */

/* Escape's code for a PTP vendor command (ESCAPE_PTP_VENDOR_COMMAND). */
#define CAM_ESCAPE_PTP_VENDOR_COMMAND 0x100u
/* The command buffer (PTP_VENDOR_DATA_IN), little-endian, then the data of a write: */
#define CAM_COMMAND_OPCODE_AT 0u          /* uint16_t operation code */
#define CAM_COMMAND_SESSION_ID_AT 2u      /* uint32_t, written 0 by the SDK */
#define CAM_COMMAND_TRANSACTION_ID_AT 6u  /* uint32_t, written 0 by the SDK */
#define CAM_COMMAND_PARAMS_AT 10u         /* uint32_t[5] */
#define CAM_COMMAND_NUM_PARAMS_AT 30u     /* uint32_t, 0 to 5 */
#define CAM_COMMAND_NEXT_PHASE_AT 34u     /* uint32_t, below */
#define CAM_COMMAND_HEADER_SIZE 38u       /* the data of a write begin here */
#define CAM_NEXT_PHASE_READ 3u            /* the camera answers with data (or none) */
#define CAM_NEXT_PHASE_WRITE 4u           /* the data after the header go to the camera */
#define CAM_NEXT_PHASE_NONE 5u            /* no data either way */
/* The response buffer (PTP_VENDOR_DATA_OUT), then the read data from
 * CAM_RESPONSE_HEADER_SIZE: */
#define CAM_RESPONSE_CODE_AT 0u           /* uint16_t response code */
#define CAM_RESPONSE_SESSION_ID_AT 2u     /* uint32_t */
#define CAM_RESPONSE_TRANSACTION_ID_AT 6u /* uint32_t */
#define CAM_RESPONSE_PARAMS_AT 10u        /* uint32_t[5] */

/* Fills *session with device, the four buffers and their sizes, and zeroes every other
 * member (hostReserved and the bookkeeping). The buffers stay the host's: they must
 * outlive every call on the session. Nothing is checked here; a call whose pair has a
 * null buffer, or one too small for that call, returns E_FAIL. */
static inline void CamSessionInit(CamSession* session, void* device, uint8_t* shortCommand,
                                  uint32_t shortCommandSize, uint8_t* shortResponse,
                                  uint32_t shortResponseSize, uint8_t* longCommand,
                                  uint32_t longCommandSize, uint8_t* longResponse,
                                  uint32_t longResponseSize) {
  uint32_t i;
  session->device = device;
  for (i = 0; i < sizeof session->hostReserved; ++i) session->hostReserved[i] = 0;
  session->shortCommand = shortCommand;
  session->shortResponse = shortResponse;
  session->longCommand = longCommand;
  session->longResponse = longResponse;
  session->shortCommandSize = shortCommandSize;
  session->shortResponseSize = shortResponseSize;
  session->lastCommandLength = 0;
  session->lastResponseLength = 0;
  session->longPairInUse = 0;
  session->exchangeStarted = 0;
  session->longCommandSize = longCommandSize;
  session->longResponseSize = longResponseSize;
}

/* ---------------------------------------------------------------------------------
 * Caller records
 *
 * What the values mean. The SDK knows of each value its size and its place on the wire,
 * and nothing of what it asks the camera for: that meaning is the camera's, and its
 * maker's documentation says it. It sends what the caller gives as it is (the snap value,
 * the clock adjustment, the settings groups' fields, the focus entries, the listing's
 * request) and hands back what the camera answers as it is (group 1's fields, the tag
 * lists, the file records), checking only the framing: lengths, counts, offsets, texts,
 * checksums. docs/api.md, "What the values mean", lists every record and argument.
 * ------------------------------------------------------------------------------ */

#pragma pack(push, 1)

/* Settings groups. mask bit i marks field i present; field i always sits at the same
 * place. The SDK copies field bytes and does not interpret them. */
typedef struct CamDataGrp1 {
  uint16_t mask;
  uint8_t field0, field1, field2, field3, field4, field5, field6, field7, field8;
  uint16_t field9;
  uint8_t field10;
  uint16_t field11;
  uint8_t field12, field13, field14, field15;
} CamDataGrp1;

typedef struct CamDataGrp2 {
  uint16_t mask;
  uint8_t field[16]; /* field[i] is the field of mask bit i */
} CamDataGrp2;

/* Mask bits 14 and 15 have no field; they are sent as they are. */
typedef struct CamDataGrp4 {
  uint16_t mask;
  uint8_t field0, field1, field2, field3, field4, field5, field6, field7, field8, field9,
      field10;
  uint8_t field11[6];
  uint8_t field12, field13;
} CamDataGrp4;

/* A tagged-entry list: count entries at entries. See TagEntry. */
typedef struct TagEntryList {
  uint32_t count;
  struct TagEntry* entries;
} TagEntryList;

/* Clock adjustment, sent unchanged. */
typedef struct CamClockAdj {
  uint32_t adjust32;
  uint16_t adjust16;
} CamClockAdj;

#pragma pack(pop)

/* Element types of a tagged entry (the TIFF field types) and their element sizes:
 * BYTE 1, ASCII 1, SHORT 2, LONG 4, RATIONAL 8, SBYTE 1, UNDEFINED 1, SSHORT 2,
 * SLONG 4, SRATIONAL 8, FLOAT 4, DOUBLE 8; type 0 has size 0. */
enum {
  CAM_TAG_BYTE = 1,
  CAM_TAG_ASCII = 2,
  CAM_TAG_SHORT = 3,
  CAM_TAG_LONG = 4,
  CAM_TAG_RATIONAL = 5,
  CAM_TAG_SBYTE = 6,
  CAM_TAG_UNDEFINED = 7,
  CAM_TAG_SSHORT = 8,
  CAM_TAG_SLONG = 9,
  CAM_TAG_SRATIONAL = 10,
  CAM_TAG_FLOAT = 11,
  CAM_TAG_DOUBLE = 12
};

/* One tagged entry: count elements of type, value pointing at their count * size bytes
 * (little-endian). In a list a read returns, value is null exactly when count is 0. */
typedef struct TagEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  void* value;
} TagEntry;

/* One file of the camera's file listing (nxl_GetMovieFileInfo). A filled record's typeTag
 * is NUL-terminated; its name is too, unless the camera's name had no NUL within 128
 * bytes and the field was left as it was. */
typedef struct FileInfoRecord {
  char typeTag[4]; /* up to 3 characters, e.g. "JPG", "MOV" */
  uint32_t value32;
  uint64_t value64;
  char name[128];
} FileInfoRecord;

/* Extra detail of a movie file ("MOV"), at the same index as its FileInfoRecord. A filled
 * record's name is always NUL-terminated; secondText is unless it was left as it was. */
typedef struct MovieInfoRecord {
  char typeTag[4];
  uint32_t value32;
  uint64_t value64;
  char name[128];
  char secondText[128];
} MovieInfoRecord;

/* ---------------------------------------------------------------------------------
 * Layout checks, in C and in C++
 * ------------------------------------------------------------------------------ */

#if defined(__cplusplus)
#define CAMSDK_ASSERT_LAYOUT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CAMSDK_ASSERT_LAYOUT(cond, msg) _Static_assert(cond, msg)
#else
#define CAMSDK_ASSERT_LAYOUT_JOIN(a, b) a##b
#define CAMSDK_ASSERT_LAYOUT_NAME(line) CAMSDK_ASSERT_LAYOUT_JOIN(camsdk_layout_, line)
#define CAMSDK_ASSERT_LAYOUT(cond, msg) \
  typedef char CAMSDK_ASSERT_LAYOUT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

CAMSDK_ASSERT_LAYOUT(sizeof(void*) == 8, "camsdk is built for 64-bit hosts");
CAMSDK_ASSERT_LAYOUT(sizeof(CamSession) == 80, "CamSession is 80 bytes");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, hostReserved) == 8, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, shortCommand) == 16, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, shortResponse) == 24, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, longCommand) == 32, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, longResponse) == 40, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, shortCommandSize) == 48, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, shortResponseSize) == 52, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, lastCommandLength) == 56, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, lastResponseLength) == 60, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, longPairInUse) == 64, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, exchangeStarted) == 68, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, longCommandSize) == 72, "CamSession layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamSession, longResponseSize) == 76, "CamSession layout");

CAMSDK_ASSERT_LAYOUT(sizeof(CamDataGrp1) == 20, "CamDataGrp1: mask and 18 field bytes");
CAMSDK_ASSERT_LAYOUT(offsetof(CamDataGrp1, field9) == 11, "CamDataGrp1 layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamDataGrp1, field11) == 14, "CamDataGrp1 layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamDataGrp1, field15) == 19, "CamDataGrp1 layout");
CAMSDK_ASSERT_LAYOUT(sizeof(CamDataGrp2) == 18, "CamDataGrp2: mask and 16 field bytes");
CAMSDK_ASSERT_LAYOUT(sizeof(CamDataGrp4) == 21, "CamDataGrp4: mask and 19 field bytes");
CAMSDK_ASSERT_LAYOUT(offsetof(CamDataGrp4, field11) == 13, "CamDataGrp4 layout");
CAMSDK_ASSERT_LAYOUT(offsetof(CamDataGrp4, field13) == 20, "CamDataGrp4 layout");
CAMSDK_ASSERT_LAYOUT(sizeof(TagEntryList) == 12, "TagEntryList is packed");
CAMSDK_ASSERT_LAYOUT(offsetof(TagEntryList, entries) == 4, "TagEntryList layout");
CAMSDK_ASSERT_LAYOUT(sizeof(CamClockAdj) == 6, "CamClockAdj is packed");
CAMSDK_ASSERT_LAYOUT(offsetof(CamClockAdj, adjust16) == 4, "CamClockAdj layout");
CAMSDK_ASSERT_LAYOUT(sizeof(TagEntry) == 16, "TagEntry is naturally aligned");
CAMSDK_ASSERT_LAYOUT(offsetof(TagEntry, count) == 4, "TagEntry layout");
CAMSDK_ASSERT_LAYOUT(offsetof(TagEntry, value) == 8, "TagEntry layout");
CAMSDK_ASSERT_LAYOUT(sizeof(FileInfoRecord) == 144, "FileInfoRecord layout");
CAMSDK_ASSERT_LAYOUT(offsetof(FileInfoRecord, value64) == 8, "FileInfoRecord layout");
CAMSDK_ASSERT_LAYOUT(offsetof(FileInfoRecord, name) == 16, "FileInfoRecord layout");
CAMSDK_ASSERT_LAYOUT(sizeof(MovieInfoRecord) == 272, "MovieInfoRecord layout");
CAMSDK_ASSERT_LAYOUT(offsetof(MovieInfoRecord, secondText) == 144, "MovieInfoRecord layout");

/* ---------------------------------------------------------------------------------
 * The ten functions. Each library exports one; PFN_<name> is its type for hosts that
 * load the library at run time (GetProcAddress, dlsym).
 * ------------------------------------------------------------------------------ */

/* nxl_SnapCommand (NEXAL_SnapCommand): sends the snap command with the 16-bit value
 * *snap, unchanged (opcode 0x901B, short pair, 4-byte data phase 02 lo hi checksum).
 * Required: session, snap. Results: S_OK, E_INVALIDARG, E_NOINTERFACE, E_FAIL,
 * CAM_DEVICE_RESULT(code), or the escape's own result. S_FALSE from the escape is
 * returned as it is: test hr == S_OK. */
HRESULT nxl_SnapCommand(CamSession* session, const uint16_t* snap);
typedef HRESULT (*PFN_nxl_SnapCommand)(CamSession* session, const uint16_t* snap);

/* nxl_SetCamClockAdj (NEXAL_SetCamClockAdj): sends the 6 bytes of *adjustment unchanged
 * (opcode 0x9019, short pair, 8-byte data phase). Required: session, adjustment.
 * Results: as nxl_SnapCommand (S_FALSE from the escape is returned as it is: test
 * hr == S_OK). */
HRESULT nxl_SetCamClockAdj(CamSession* session, const CamClockAdj* adjustment);
typedef HRESULT (*PFN_nxl_SetCamClockAdj)(CamSession* session, const CamClockAdj* adjustment);

/* Settings groups travel as a block: L, the whole 16-bit mask (every bit as the caller
 * set it, also bits that have no field), the fields whose mask bits are set in bit order
 * with no gaps, and a checksum byte, the 8-bit sum of the bytes before it from L on.
 * L = 2 + the bytes of the fields sent. */

/* nxl_SetCamDataGrp1 (NEXAL_SetCamDataGrp1): sends settings group 1 (opcode 0x9016,
 * short pair) in a fixed 22-byte data phase, command length 60: the block, zeros after
 * it, and the checksum in byte 21. *group is only read. Required: session, group.
 * Results: as nxl_SnapCommand. */
HRESULT nxl_SetCamDataGrp1(CamSession* session, const CamDataGrp1* group);
typedef HRESULT (*PFN_nxl_SetCamDataGrp1)(CamSession* session, const CamDataGrp1* group);

/* nxl_GetCamDataGrp1 (NEXAL_GetCamDataGrp1): reads settings group 1 (opcode 0x9012,
 * short pair). The read data (shortResponse from offset 30) hold the block, its checksum
 * at read-data byte L + 1; the escape's byte count is not consulted.
 *
 * On S_OK group->mask is the camera's mask and the fields it marks are overwritten, in
 * bit order from read-data byte 3 on; the other fields keep what the caller had in them.
 * The mask alone decides what is taken, not L: fields marked beyond L take the checksum
 * byte and the bytes after it. Fields are taken from the first 22 read-data bytes only,
 * and bytes past shortResponseSize count as zero. An answer with no read data at all
 * passes (L = 0, checksum 0): the mask becomes 0 and no field changes.
 *
 * Required: session, group. Results:
 *   S_OK             as above
 *   S_FALSE          the escape returned S_FALSE (or another positive code) with response
 *                    0x2001: nothing is checked or decoded, group->mask is set to 0, no
 *                    field changes, and that code is returned; test hr == S_OK, not
 *                    SUCCEEDED(hr), before using the record
 *   E_CAM_CHECKSUM   the checksum byte does not match; the record is untouched
 *   E_CAM_MALFORMED  the response buffer ends before the checksum byte: shortResponseSize
 *                    is below 30 + L + 2, or is 30 (no room for L); the record is untouched
 *   the other results of nxl_SnapCommand, with the record untouched. */
HRESULT nxl_GetCamDataGrp1(CamSession* session, CamDataGrp1* group);
typedef HRESULT (*PFN_nxl_GetCamDataGrp1)(CamSession* session, CamDataGrp1* group);

/* nxl_SetCamDataGrp2 (NEXAL_SetCamDataGrp2): sends settings group 2 (opcode 0x9017,
 * short pair) with the block alone as its data phase: L + 2 bytes, 4 (mask only) to 20
 * (every field), command length 38 + L + 2. *group is only read. Required: session,
 * group. Results: as nxl_SnapCommand. */
HRESULT nxl_SetCamDataGrp2(CamSession* session, const CamDataGrp2* group);
typedef HRESULT (*PFN_nxl_SetCamDataGrp2)(CamSession* session, const CamDataGrp2* group);

/* nxl_SetCamDataGrp4 (NEXAL_SetCamDataGrp4): sends settings group 4 (opcode 0x9024,
 * short pair) in a fixed 23-byte data phase, command length 61: the block, zeros after
 * it, and the checksum in byte 22. Mask bits 14 and 15 have no field: they are sent in
 * the mask and add no bytes. *group is only read. Required: session, group.
 * Results: as nxl_SnapCommand. */
HRESULT nxl_SetCamDataGrp4(CamSession* session, const CamDataGrp4* group);
typedef HRESULT (*PFN_nxl_SetCamDataGrp4)(CamSession* session, const CamDataGrp4* group);

/* nxl_GetCamDataGroupMovie (NEXAL_GetCamDataGroupMovie) and nxl_ConfigAPI
 * (NEXAL_ConfigAPI): read the movie data group (opcode 0x9033) or the camera's
 * configuration list (opcode 0x9035) on the long pair into *list.
 *
 * On S_OK *list holds list->count entries in a new array; each entry with a non-zero
 * count has a new value block of count * element size bytes (possibly 0 bytes); an entry
 * of count 0, or of a type above 12, comes out all zero with a null value. The caller
 * owns all of it and frees it with CoTaskMemFree, values first (off Windows the C
 * library's free does the same, for hosts that do not include this header):
 *
 *     TagEntryList list;
 *     if (nxl_ConfigAPI(&session, &list) == S_OK) {
 *       for (uint32_t i = 0; i < list.count; ++i) {
 *         const TagEntry* e = &list.entries[i];
 *         use(e->tag, e->type, e->count, e->value);
 *       }
 *       for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
 *       CoTaskMemFree(list.entries);
 *     }
 *
 * On any other result *list is exactly as it was and nothing is held. Required:
 * session, list.
 *
 * The camera's answer: len (4 bytes, signed), n (4), n entries of 12 bytes (tag 2, type 2,
 * count 4, then the value itself when it is at most 4 bytes, else its offset from the
 * answer's first byte), the values, and at offset 4 + len the 8-bit sum of bytes 0 to
 * 3 + len. The whole answer is checked before anything is allocated, in this order;
 * "the bytes received" are the smaller of longResponseSize - 30 and the escape's count - 30.
 * Results: those of nxl_SnapCommand, and
 *   E_CAM_MALFORMED  len is negative, or the checksum byte lies past the bytes received
 *   E_CAM_CHECKSUM   the checksum byte does not match
 *   E_CAM_MALFORMED  len is below 4 (n is not covered by the checksum)
 *   E_OUTOFMEMORY    n is 0: the block holds no entries
 *   E_CAM_MALFORMED  the entry table, or a value (count * element size bytes, computed
 *                    without wrapping), reaches past byte 3 + len, or the values of more
 *                    than 4 bytes add up to more than 16 * (len + 4) + 1 MiB bytes
 *                    (values may overlap or be shared; what a call allocates is at most
 *                    that bound for these values, plus the entry array, n *
 *                    sizeof(TagEntry), and a block of at most 4 bytes for each inline
 *                    value)
 *   E_OUTOFMEMORY    an allocation failed
 * S_FALSE from the escape decodes nothing and fills no list: *list is as it was; test
 * hr == S_OK, not SUCCEEDED(hr). */
HRESULT nxl_GetCamDataGroupMovie(CamSession* session, TagEntryList* list);
typedef HRESULT (*PFN_nxl_GetCamDataGroupMovie)(CamSession* session, TagEntryList* list);
HRESULT nxl_ConfigAPI(CamSession* session, TagEntryList* list);
typedef HRESULT (*PFN_nxl_ConfigAPI)(CamSession* session, TagEntryList* list);

/* nxl_SetCamDataGroupFocus (NEXAL_SetCamDataGroupFocus): sends *list as the focus data
 * group (opcode 0x9032, short pair). *list and its values are only read; they may lie in
 * any memory, and the value of an entry whose size (count * element size) is 0 is not
 * read. The encoded block, 13 + 12 * count bytes plus every value of more than 4 bytes,
 * must fit 255 bytes (20 entries with inline values). Required: session, list.
 * The list is checked in this order before anything is allocated or sent; results: those
 * of nxl_SnapCommand, and
 *   E_INVALIDARG   entries is null with count > 0, an entry has a type above 12, or an
 *                  entry with a value size above 0 has a null value
 *   E_OUTOFMEMORY  the block's size does not fit 32 bits
 *   E_INVALIDARG   the block would exceed 255 bytes
 *   E_OUTOFMEMORY  the block's allocation failed
 * The SDK frees the encoded block before it returns, whatever the result. S_FALSE from
 * the escape is returned as it is: test hr == S_OK. */
HRESULT nxl_SetCamDataGroupFocus(CamSession* session, const TagEntryList* list);
typedef HRESULT (*PFN_nxl_SetCamDataGroupFocus)(CamSession* session, const TagEntryList* list);

/* nxl_GetMovieFileInfo (NEXAL_GetMovieFileInfo): lists the camera's files (opcode
 * 0x9036, long pair, request as the command's one parameter).
 *
 * files and movies are arrays of capacity records (movies may be null: no movie records
 * are filled). For each of the first min(k, capacity) files of the camera's k (none when
 * either is 0 or negative), files[i] receives:
 *   typeTag   the type tag and its NUL
 *   value32, value64
 *   name      the file's name and its NUL; 128 zero bytes when the file has no name; left
 *             as it was when the camera's name has no NUL within its first 128 bytes
 * Texts are copied with their NUL only: the bytes of a field after the NUL keep their
 * contents. For a file whose type tag begins "MOV" (case-sensitive), movies[i] receives
 * files[i]'s whole 4-byte typeTag, value32 and value64; the text of files[i].name and a
 * NUL (a file without a name gives a single NUL; a name left without a NUL is cut to 127
 * bytes); and secondText the camera's second text and its NUL, or it is left as it was
 * when that text has no NUL within 128 bytes. The movie records of other files are not
 * touched.
 *
 * On S_OK: *countOut = k as the camera sent it (it may exceed capacity, or be 0 or
 * negative); *dataOut = the raw answer, at offset 30 of session->longResponse, valid
 * until the next exchange on the long pair; *lengthOut = the escape's byte count, which
 * includes the 30 header bytes, but never more than longResponseSize (an escape that
 * reports more than the buffer holds is not believed), so exactly *lengthOut - 30 bytes
 * of the answer follow *dataOut. session->lastResponseLength keeps the count as reported.
 * Required: session, files, countOut, dataOut, lengthOut.
 * On every result other than S_OK after the pointer and device checks, *lengthOut is 0
 * and nothing else changed. Results: those of nxl_SnapCommand (S_FALSE decodes nothing), and
 *   E_CAM_MALFORMED  the answer reaches outside the bytes received (the smaller of
 *                    longResponseSize - 30 and the escape's count - 30): k itself, or,
 *                    for one of the first min(k, capacity) files, its offset, its 32-byte
 *                    entry, a type tag with no NUL in its 4 bytes, or a text that would be
 *                    read (the name; a movie's second text when movies is not null) whose
 *                    offset lies outside or which ends before both its NUL and its 128th
 *                    byte. The whole answer is checked before any record is written;
 *                    bytes that are not read are not checked.
 * S_FALSE from the escape decodes nothing and fills no record (*lengthOut is 0, as on
 * every result but S_OK); test hr == S_OK, not SUCCEEDED(hr). */
HRESULT nxl_GetMovieFileInfo(CamSession* session, uint32_t request, FileInfoRecord* files,
                             int32_t capacity, int32_t* countOut, MovieInfoRecord* movies,
                             uint8_t** dataOut, uint32_t* lengthOut);
typedef HRESULT (*PFN_nxl_GetMovieFileInfo)(CamSession* session, uint32_t request,
                                            FileInfoRecord* files, int32_t capacity,
                                            int32_t* countOut, MovieInfoRecord* movies,
                                            uint8_t** dataOut, uint32_t* lengthOut);

/* ---------------------------------------------------------------------------------
 * Names of results and response codes, for messages and logs. Header-only: no library
 * exports them.
 * ------------------------------------------------------------------------------ */

/* The name ISO 15740 gives a PTP response code: "OK" (0x2001), "General Error"
 * (0x2002), ... "Device Busy" (0x2019), ... "Specification of Destination Unsupported"
 * (0x2020); "vendor response" for a vendor extension code (0xA000 to 0xAFFF); "unknown
 * response" for every other code (0x2000, "Undefined", among them). Never null; the
 * text is static. */
static inline const char* CamResponseCodeName(uint16_t code) {
  static const char* const kStandard[] = {
      "OK",
      "General Error",
      "Session Not Open",
      "Invalid TransactionID",
      "Operation Not Supported",
      "Parameter Not Supported",
      "Incomplete Transfer",
      "Invalid StorageID",
      "Invalid ObjectHandle",
      "DeviceProp Not Supported",
      "Invalid ObjectFormatCode",
      "Store Full",
      "Object WriteProtected",
      "Store Read-Only",
      "Access Denied",
      "No Thumbnail Present",
      "SelfTest Failed",
      "Partial Deletion",
      "Store Not Available",
      "Specification By Format Unsupported",
      "No Valid ObjectInfo",
      "Invalid Code Format",
      "Unknown Vendor Code",
      "Capture Already Terminated",
      "Device Busy",
      "Invalid ParentObject",
      "Invalid DeviceProp Format",
      "Invalid DeviceProp Value",
      "Invalid Parameter",
      "Session Already Open",
      "Transaction Cancelled",
      "Specification of Destination Unsupported",
  };
  if (code >= CAM_RESPONSE_OK && code - (uint32_t)CAM_RESPONSE_OK < sizeof kStandard / sizeof kStandard[0])
    return kStandard[code - CAM_RESPONSE_OK];
  if ((code & 0xF000u) == 0xA000u) return "vendor response";
  return "unknown response";
}

/* The name of a result an SDK function returned: "S_OK", "S_FALSE", "E_INVALIDARG",
 * "E_NOINTERFACE", "E_FAIL", "E_OUTOFMEMORY", "E_CAM_CHECKSUM", "E_CAM_MALFORMED"; for
 * any other camera refusal, CAM_DEVICE_RESULT(code), the name of its response code
 * (CamResponseCodeName); for the escape's report that the answer did not fit the
 * response buffer, "E_CAM_INSUFFICIENT_BUFFER". Every other result a library of the SDK
 * returns (the transports', camptp's, camwia's: camtransport.h, camptpip.h, camusb.h,
 * camptp.h, camwia.h) is named by its value as the platform names it,
 * "HRESULT_FROM_WIN32(ERROR_DISK_FULL)", "E_ACCESSDENIED", because one value may be
 * returned by several libraries (E_ACCESSDENIED: a USB camera's node, a directory); each
 * library's header names its own by the SDK's name (CamPtpResultName: "CAMPTP_E_DISK_FULL").
 * Anything else the escape itself returned is "Escape failure" (negative) or "Escape
 * success other than S_OK" (positive). Never null; the text is static. Print the value
 * beside it: 0xA0002019 names "Device Busy". */
static inline const char* CamResultName(HRESULT hr) {
  switch (hr) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_INVALIDARG: return "E_INVALIDARG";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_FAIL: return "E_FAIL";
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case E_CAM_CHECKSUM: return "E_CAM_CHECKSUM";
    case E_CAM_MALFORMED: return "E_CAM_MALFORMED";
    case E_CAM_INSUFFICIENT_BUFFER: return "E_CAM_INSUFFICIENT_BUFFER";
    default: break;
  }
  /* The other libraries' results, by the platform's names of their values. */
  switch ((uint32_t)hr) {
    case 0x80004001u: return "E_NOTIMPL";
    case 0x80070005u: return "E_ACCESSDENIED";
    case 0x80070003u: return "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)";
    case 0x80070013u: return "HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)";
    case 0x8007001Du: return "HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)";
    case 0x80070032u: return "HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)";
    case 0x80070037u: return "HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST)";
    case 0x8007003Au: return "HRESULT_FROM_WIN32(ERROR_BAD_NET_RESP)";
    case 0x80070050u: return "HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)";
    case 0x80070070u: return "HRESULT_FROM_WIN32(ERROR_DISK_FULL)";
    case 0x80070079u: return "HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT)";
    case 0x800700AAu: return "HRESULT_FROM_WIN32(ERROR_BUSY)";
    case 0x800700DFu: return "HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)";
    case 0x80070102u: return "HRESULT_FROM_WIN32(WAIT_TIMEOUT)";
    case 0x8007010Bu: return "HRESULT_FROM_WIN32(ERROR_DIRECTORY)";
    case 0x80070299u: return "HRESULT_FROM_WIN32(ERROR_FILE_SYSTEM_LIMITATION)";
    case 0x800704C7u: return "HRESULT_FROM_WIN32(ERROR_CANCELLED)";
    case 0x800704C9u: return "HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED)";
    case 0x800704CAu: return "HRESULT_FROM_WIN32(ERROR_GRACEFUL_DISCONNECT)";
    case 0x800704CFu: return "HRESULT_FROM_WIN32(ERROR_NETWORK_UNREACHABLE)";
    case 0x800705B4u: return "HRESULT_FROM_WIN32(ERROR_TIMEOUT)";
    case 0x800710E0u: return "HRESULT_FROM_WIN32(ERROR_REQUEST_REFUSED)";
    case 0x80072AF9u: return "HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND)";
    case 0x800401F0u: return "CO_E_NOTINITIALIZED";
    /* camwia.h's own codes (FACILITY_ITF): the platform has no name for them. */
    case 0x80040201u: return "CAMWIA_E_NO_WIA";
    case 0x80040202u: return "CAMWIA_E_NO_CAMERA";
    case 0x80040203u: return "CAMWIA_E_NO_EXTRAS";
    case 0x80040204u: return "CAMWIA_E_NO_ITEM";
    case 0x80040205u: return "CAMWIA_E_SIZE";
    default: break;
  }
  if (CAM_IS_DEVICE_RESULT(hr)) return CamResponseCodeName(CAM_RESPONSE_CODE(hr));
  return hr < 0 ? "Escape failure" : "Escape success other than S_OK";
}

#ifdef __cplusplus
}
#endif

#endif /* CAMSDK_H */
