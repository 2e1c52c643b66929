/*
 * camptp.h - the standard PTP operations over any device, a plain C interface.
 *
 * Beside the ten vendor libraries, never inside them: a shared library of its own
 * (camptp.dll with camptp.def; libcamptp.so) exporting exactly the camptp_ functions
 * below, with C linkage and only C types. Each function takes the host's CamSession
 * (camsdk.h: the device and the two buffer pairs, as the ten libraries take it), runs
 * one or more standard PTP operations through the escape, and decodes the answer with
 * every length bounded by the bytes that arrived.
 *
 *     CamPtpDeviceInfo* info = NULL;
 *     if (camptp_get_device_info(&session, &info) == S_OK) {
 *       ... info->model, info->operations[0 .. info->operationCount) ...
 *       CoTaskMemFree(info);
 *     }
 *
 * Which device. Any device of the SDK: the PTP/IP transport (camptpip.h), the simulated
 * camera (camsim.h), a host's own CamEscapeDevice. Over WIA (a camera's IWiaItemExtras)
 * the escape is meant for vendor operations: whether the Windows PTP driver passes the
 * standard operation codes through it could not be checked here (Wine cannot enumerate
 * WIA devices). Windows hosts that reach a camera through WIA should list and transfer
 * its pictures with WIA's own item tree and transfer (IWiaItem2, IWiaTransfer).
 *
 * How a call works. Like the ten libraries: the pointer arguments are checked
 * (E_INVALIDARG) and then session->device (E_NOINTERFACE), writing nothing before both
 * pass. Each operation is one escape call (code 0x100) on a buffer pair:
 *   command (PTP_VENDOR_DATA_IN)   OpCode u16 @0, SessionId u32 @2 = 0, TransactionId
 *                                  u32 @6 = 0, Params[5] u32 @10, NumParams u32 @30,
 *                                  NextPhase u32 @34 (3 read data, 4 write data, 5 no
 *                                  data), the data of a write from @38
 *   answer (PTP_VENDOR_DATA_OUT)   ResponseCode u16 @0, SessionId @2, TransactionId @6,
 *                                  Params[5] @10, the read data from @30
 * Reads and operations without data use the long pair (longCommand needs 38 bytes);
 * SetDevicePropValue, the only write, uses the short pair (38 bytes plus the value). The
 * read data are the answer's bytes from offset 30 up to the smaller of the recorded
 * response size and the byte count the escape reported. The session's bookkeeping
 * (lastCommandLength, lastResponseLength, longPairInUse, exchangeStarted) is set by each
 * operation as the ten libraries set it. Calls on one session must not overlap.
 *
 * Results common to every function:
 *   S_OK               the camera accepted every operation (response code 0x2001)
 *   E_INVALIDARG       a required pointer argument is null (or another argument is out
 *                      of its documented range); nothing was written
 *   E_NOINTERFACE      session->device is null; nothing was written
 *   E_FAIL             a buffer of the pair an operation uses is null or too small for
 *                      its command (38 bytes plus the data) or a response header (30)
 *   CAM_DEVICE_RESULT(code)   the camera answered with a response code other than 0x2001
 *                      (0xA0000000 | code; 0x2009 Invalid ObjectHandle gives 0xA0002009)
 *   E_CAM_MALFORMED    the answer does not hold what the operation's dataset needs: a
 *                      field, a string (its count byte, then that many UTF-16LE units
 *                      ending with a NUL) or an array (a 32-bit count, then its elements)
 *                      reaches past the read data, a string's last unit is not a NUL, a
 *                      datatype is not one PTP defines. Nothing is allocated at a size
 *                      the camera names before it is checked against the answer's length.
 *   E_OUTOFMEMORY      an allocation failed; nothing is held
 *   any other          Escape itself failed (its HRESULT, as returned: a transport's
 *                      CAM_TRANSPORT_E_* result, camtransport.h), or succeeded with a code
 *                      other than S_OK (S_FALSE), returned as it is with nothing decoded
 * A failed call leaves the caller's records as they were and holds no memory.
 *
 * Texts. PTP sends texts as UTF-16LE; every text here is UTF-8 with a NUL (an unpaired
 * surrogate becomes U+FFFD). A text ends at its first NUL unit.
 *
 * Memory. The blocks handed out (device info, handle lists, thumbnails, property
 * descriptions and values) are each one task-memory block: release it with
 * CoTaskMemFree (Windows: ole32's; elsewhere the one camsdk.h defines, which is the C
 * library's free). Every pointer inside a block points into the same block.
 */
#ifndef CAMPTP_H
#define CAMPTP_H

#include <stdint.h>

#include "camsdk.h"
#include "camtransport.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

/* ---------------------------------------------------------------------------------
 * Results beyond the common ones
 * ------------------------------------------------------------------------------ */

/* The host's sink asked to stop a download (it returned non-zero).
 * HRESULT_FROM_WIN32(ERROR_CANCELLED). */
#define CAMPTP_E_STOPPED ((HRESULT)0x800704C7)
/* The camera has no GetPartialObject and the object does not fit the long response
 * buffer (longResponseSize - 30 bytes) for GetObject. HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE). */
#define CAMPTP_E_TOO_LARGE ((HRESULT)0x800700DF)
/* The download's deadline (CamPtpDownloadOptions.deadlineMs) passed before its last byte
 * arrived; the connection stays in sync. HRESULT_FROM_WIN32(WAIT_TIMEOUT). */
#define CAMPTP_E_DEADLINE ((HRESULT)0x80070102)

/* Downloads into a directory: why the file could not be written. Each is the platform's
 * own HRESULT_FROM_WIN32 code of its cause (Windows: the error the file call reported;
 * elsewhere the errno it corresponds to). */
/* A file of the final name exists and overwriting was not asked for.
 * HRESULT_FROM_WIN32(ERROR_FILE_EXISTS). */
#define CAMPTP_E_FILE_EXISTS ((HRESULT)0x80070050)
/* The directory, or a directory above it, does not exist (ENOENT).
 * HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND). */
#define CAMPTP_E_PATH_NOT_FOUND ((HRESULT)0x80070003)
/* The directory's path names a file that is not a directory (ENOTDIR).
 * HRESULT_FROM_WIN32(ERROR_DIRECTORY). */
#define CAMPTP_E_NOT_A_DIRECTORY ((HRESULT)0x8007010B)
/* No permission to create or rename a file in the directory (EACCES, EPERM).
 * HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), the value of E_ACCESSDENIED. */
#define CAMPTP_E_ACCESS_DENIED ((HRESULT)0x80070005)
/* The directory is on a read-only medium (EROFS: a card's lock switch, a read-only
 * mount). HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT). */
#define CAMPTP_E_WRITE_PROTECTED ((HRESULT)0x80070013)
/* The disk (or the user's quota) is full (ENOSPC, EDQUOT). HRESULT_FROM_WIN32(ERROR_DISK_FULL). */
#define CAMPTP_E_DISK_FULL ((HRESULT)0x80070070)
/* The file would be larger than the file system or the process allows (EFBIG: FAT32's
 * 4 GiB, a file size limit such as ulimit -f with SIGXFSZ ignored).
 * HRESULT_FROM_WIN32(ERROR_FILE_SYSTEM_LIMITATION). */
#define CAMPTP_E_FILE_SYSTEM_LIMIT ((HRESULT)0x80070299)
/* Any other failure to create, write, flush or rename the file (an I/O error, a name the
 * file system refuses). HRESULT_FROM_WIN32(ERROR_WRITE_FAULT). */
#define CAMPTP_E_WRITE ((HRESULT)0x8007001D)

/* ---------------------------------------------------------------------------------
 * Codes
 * ------------------------------------------------------------------------------ */

/* The standard operations the library runs. */
#define CAMPTP_OP_GET_DEVICE_INFO 0x1001u
#define CAMPTP_OP_GET_STORAGE_IDS 0x1004u
#define CAMPTP_OP_GET_STORAGE_INFO 0x1005u
#define CAMPTP_OP_GET_NUM_OBJECTS 0x1006u
#define CAMPTP_OP_GET_OBJECT_HANDLES 0x1007u
#define CAMPTP_OP_GET_OBJECT_INFO 0x1008u
#define CAMPTP_OP_GET_OBJECT 0x1009u
#define CAMPTP_OP_GET_THUMB 0x100Au
#define CAMPTP_OP_DELETE_OBJECT 0x100Bu
#define CAMPTP_OP_INITIATE_CAPTURE 0x100Eu
#define CAMPTP_OP_GET_DEVICE_PROP_DESC 0x1014u
#define CAMPTP_OP_GET_DEVICE_PROP_VALUE 0x1015u
#define CAMPTP_OP_SET_DEVICE_PROP_VALUE 0x1016u
#define CAMPTP_OP_GET_PARTIAL_OBJECT 0x101Bu

/* The events a capture raises. */
#define CAMPTP_EVENT_OBJECT_ADDED 0x4002u
#define CAMPTP_EVENT_CAPTURE_COMPLETE 0x400Du

/* Arguments that select everything: every storage (storageId), any format (format), and
 * objects in the root of a storage (parent; 0 selects any parent). */
#define CAMPTP_ALL_STORAGES 0xFFFFFFFFu
#define CAMPTP_ANY_FORMAT 0u
#define CAMPTP_ROOT 0xFFFFFFFFu

/* PTP's datatype codes: signed and unsigned integers of 8 to 128 bits, arrays of them
 * (the element's code | 0x4000), and the string. */
#define CAMPTP_TYPE_INT8 0x0001u
#define CAMPTP_TYPE_UINT8 0x0002u
#define CAMPTP_TYPE_INT16 0x0003u
#define CAMPTP_TYPE_UINT16 0x0004u
#define CAMPTP_TYPE_INT32 0x0005u
#define CAMPTP_TYPE_UINT32 0x0006u
#define CAMPTP_TYPE_INT64 0x0007u
#define CAMPTP_TYPE_UINT64 0x0008u
#define CAMPTP_TYPE_INT128 0x0009u
#define CAMPTP_TYPE_UINT128 0x000Au
#define CAMPTP_TYPE_ARRAY 0x4000u
#define CAMPTP_TYPE_STRING 0xFFFFu

/* The size of every text field of the fixed records below: the longest PTP string (254
 * units and its NUL) as UTF-8 with its NUL. */
#define CAMPTP_TEXT_SIZE 768u

/* ---------------------------------------------------------------------------------
 * Device, storages and objects
 * ------------------------------------------------------------------------------ */

/* The camera's DeviceInfo dataset: one task-memory block; the arrays and texts point
 * into it. */
typedef struct CamPtpDeviceInfo {
  uint16_t standardVersion;        /* 100 for 1.00 */
  uint16_t vendorExtensionVersion;
  uint32_t vendorExtensionId;
  const char* vendorExtensionDesc;
  uint16_t functionalMode;
  uint16_t reserved;               /* 0 */
  uint32_t operationCount;
  const uint16_t* operations;      /* the operation codes the camera supports */
  uint32_t eventCount;
  uint32_t propertyCount;
  const uint16_t* events;
  const uint16_t* properties;      /* device property codes */
  uint32_t captureFormatCount;
  uint32_t imageFormatCount;
  const uint16_t* captureFormats;
  const uint16_t* imageFormats;
  const char* manufacturer;
  const char* model;
  const char* deviceVersion;
  const char* serialNumber;
} CamPtpDeviceInfo;

/* GetDeviceInfo. On S_OK *info is a new block (release it with CoTaskMemFree); on any
 * failure *info is left as it was. Results: the common ones. */
HRESULT camptp_get_device_info(CamSession* session, CamPtpDeviceInfo** info);

/* 1 when `info` lists operation `code`, else 0 (also for a null info). */
int camptp_supports_operation(const CamPtpDeviceInfo* info, uint16_t code);

/* GetStorageIDs. On S_OK *ids is a new block of *count storage IDs (a null *ids when
 * there are none); on a failure both are left as they were. */
HRESULT camptp_get_storage_ids(CamSession* session, uint32_t** ids, uint32_t* count);

/* A StorageInfo dataset. */
typedef struct CamPtpStorageInfo {
  uint16_t storageType;      /* 1 fixed ROM, 2 removable ROM, 3 fixed RAM, 4 removable RAM */
  uint16_t filesystemType;   /* 1 flat, 2 hierarchical, 3 DCF */
  uint16_t accessCapability; /* 0 read-write, 1 read-only, 2 read-only with deletion */
  uint16_t reserved;         /* 0 */
  uint64_t maxCapacity;      /* bytes */
  uint64_t freeSpaceInBytes;
  uint32_t freeSpaceInImages;
  char description[CAMPTP_TEXT_SIZE];
  char volumeLabel[CAMPTP_TEXT_SIZE];
} CamPtpStorageInfo;

/* GetStorageInfo of storage `storageId` into *info (written only on S_OK). */
HRESULT camptp_get_storage_info(CamSession* session, uint32_t storageId, CamPtpStorageInfo* info);

/* GetNumObjects: how many objects match storage, format and parent (as
 * camptp_get_object_handles selects them). *count is written only on S_OK. */
HRESULT camptp_get_num_objects(CamSession* session, uint32_t storageId, uint32_t format,
                               uint32_t parent, uint32_t* count);

/* GetObjectHandles: the objects of storage `storageId` (CAMPTP_ALL_STORAGES for every
 * one), of `format` (CAMPTP_ANY_FORMAT for any) and in `parent` (0 for any, CAMPTP_ROOT
 * for the root). On S_OK *handles is a new block of *count handles (null when none). */
HRESULT camptp_get_object_handles(CamSession* session, uint32_t storageId, uint32_t format,
                                  uint32_t parent, uint32_t** handles, uint32_t* count);

/* An ObjectInfo dataset. Dates are PTP's "YYYYMMDDThhmmss" texts as the camera sent
 * them. `filename` is the camera's text: see camptp_download_to_directory before using
 * it as a file name. */
typedef struct CamPtpObjectInfo {
  uint32_t storageId;
  uint16_t objectFormat;
  uint16_t protectionStatus;
  uint32_t compressedSize;  /* the object's size in bytes, as the camera announces it */
  uint16_t thumbFormat;
  uint16_t associationType;
  uint32_t thumbCompressedSize;
  uint32_t thumbPixWidth;
  uint32_t thumbPixHeight;
  uint32_t imagePixWidth;
  uint32_t imagePixHeight;
  uint32_t imageBitDepth;
  uint32_t parentObject;
  uint32_t associationDesc;
  uint32_t sequenceNumber;
  char filename[CAMPTP_TEXT_SIZE];
  char captureDate[CAMPTP_TEXT_SIZE];
  char modificationDate[CAMPTP_TEXT_SIZE];
  char keywords[CAMPTP_TEXT_SIZE];
} CamPtpObjectInfo;

/* GetObjectInfo of object `handle` into *info (written only on S_OK). */
HRESULT camptp_get_object_info(CamSession* session, uint32_t handle, CamPtpObjectInfo* info);

/* GetThumb: the object's thumbnail. On S_OK *data is a new block of *size bytes (null
 * when the camera sent none). The thumbnail must fit the long response buffer. */
HRESULT camptp_get_thumb(CamSession* session, uint32_t handle, uint8_t** data, uint32_t* size);

/* DeleteObject of `handle` (0xFFFFFFFF: every object the camera lets go), any format. */
HRESULT camptp_delete_object(CamSession* session, uint32_t handle);

/* InitiateCapture on `storageId` (0: the camera's choice) in `format` (0: the camera's
 * choice). The camera answers at once; it reports the new object with ObjectAdded
 * (CAMPTP_EVENT_OBJECT_ADDED, its handle in the first parameter) and the end of the
 * capture with CaptureComplete on the transport's event channel. */
HRESULT camptp_initiate_capture(CamSession* session, uint32_t storageId, uint32_t format);

/* ---------------------------------------------------------------------------------
 * Downloads
 * ------------------------------------------------------------------------------ */

/* Receives each chunk of a download in order (`size` bytes at `bytes`, valid only during
 * the call). Return 0 to go on, anything else to stop the download (CAMPTP_E_STOPPED). */
typedef int (*CamPtpSink)(void* context, const uint8_t* bytes, uint32_t size);
/* Told after each chunk how many bytes arrived so far of `total`. */
typedef void (*CamPtpProgress)(void* context, uint64_t done, uint64_t total);

/* Downloads object `handle` to `sink`. GetObjectInfo first gives the size; the bytes then
 * come by GetPartialObject in chunks of chunkSize bytes (0, or anything larger than the
 * long response buffer holds: longResponseSize - 30), each handed to the sink as it
 * arrives, so a download of any size holds no more than one chunk. A camera that refuses
 * GetPartialObject with 0x2005 (Operation Not Supported) gets GetObject instead, when the
 * object fits the long response buffer (CAMPTP_E_TOO_LARGE when it does not); its bytes
 * too reach the sink in chunks of at most chunkSize bytes. Every sink call gets at most
 * chunkSize bytes (at most the long response buffer's read data when chunkSize is 0).
 * The bytes must match the announced size: a camera that sends fewer (a chunk of 0 bytes
 * before the end) or more (the last request asks for one byte beyond the end, and must
 * not get it) gives E_CAM_MALFORMED. `progress` (may be null) is told after each chunk.
 * Results: the common ones; CAMPTP_E_STOPPED (the sink asked, after the chunk it
 * refused); CAMPTP_E_TOO_LARGE. The sink may have received bytes before any failure.
 * camptp_download_ex takes the same with a deadline and a stop flag. */
HRESULT camptp_download(CamSession* session, uint32_t handle, uint32_t chunkSize,
                        CamPtpSink sink, CamPtpProgress progress, void* context);

/* camptp_download_to_directory's flags. */
#define CAMPTP_DOWNLOAD_OVERWRITE 1u /* replace a file of the final name */

/* Downloads object `handle` into `directory` (UTF-8; it must exist) under the camera's
 * file name made safe (camptp_safe_file_name): the name is never a path.
 *
 * Nothing is left behind. Where the platform allows (Linux with O_TMPFILE) the bytes go
 * to a file that has no name until every byte arrived, flushed to the disk; it is then
 * linked in under the final name, so even a process killed with SIGKILL leaves nothing.
 * Elsewhere (Windows; file systems that refuse nameless files, such as vfat and exFAT)
 * they go to a temporary file in the directory, ".camptp-<pid>-<n>.part", removed after
 * any failure and renamed to the final name when complete. A temporary file left by a
 * process that no longer runs (killed, or the machine lost power) is removed by the first
 * download of each process into that directory, once it has not changed for 60 s (a
 * download that is alive writes more often; the delay spares another machine's download
 * into a shared directory). After any failure, a stopped download included, no file of
 * the final name was made or changed. Before the first chunk the file's room is reserved
 * where the file system can (Linux's fallocate, Windows' allocation size): a disk too full
 * for the object, or a file size limit, fails the download before the camera sends it.
 *
 * An existing file of the final name is replaced only with CAMPTP_DOWNLOAD_OVERWRITE, and
 * then atomically, once the new file is complete: a failed download leaves the old one as
 * it was. Without it CAMPTP_E_FILE_EXISTS, checked before the download and again,
 * atomically, when the file is named: a rename that never replaces (Linux's
 * renameat2 RENAME_NOREPLACE, Windows' MoveFileExW without MOVEFILE_REPLACE_EXISTING);
 * where the file system has no such rename, a hard link; where it has no hard links either
 * (exFAT mounted through FUSE has neither), the final name is first created exclusively
 * (O_EXCL) and the complete file renamed over that empty file, a step of two calls.
 *
 * On S_OK the final path (directory, separator, name) is copied to `pathOut` when it is
 * non-null and `pathSize` holds it with its NUL (a shorter buffer gets as much as fits,
 * NUL-terminated). chunkSize, progress and context as camptp_download. Results: those of
 * camptp_download (here the sink is the file, which never stops it), E_INVALIDARG (flags
 * other than CAMPTP_DOWNLOAD_OVERWRITE; a directory that is not UTF-8, on Windows),
 * CAMPTP_E_FILE_EXISTS, and the cause when the file cannot be written:
 * CAMPTP_E_PATH_NOT_FOUND, CAMPTP_E_NOT_A_DIRECTORY, CAMPTP_E_ACCESS_DENIED,
 * CAMPTP_E_WRITE_PROTECTED, CAMPTP_E_DISK_FULL, CAMPTP_E_FILE_SYSTEM_LIMIT,
 * CAMPTP_E_WRITE (any other). */
HRESULT camptp_download_to_directory(CamSession* session, uint32_t handle, const char* directory,
                                     uint32_t flags, uint32_t chunkSize, CamPtpProgress progress,
                                     void* context, char* pathOut, uint32_t pathSize);

/* The options of camptp_download_ex and camptp_download_to_directory_ex. `size` is the
 * record's size as the caller knows it, sizeof(CamPtpDownloadOptions): later versions add
 * fields at the end and keep taking every earlier size; a size this library does not know
 * is E_INVALIDARG. A null record means every field 0. */
typedef struct CamPtpDownloadOptions {
  uint32_t size;
  uint32_t flags;          /* CAMPTP_DOWNLOAD_OVERWRITE (directory downloads; 0 otherwise) */
  uint32_t chunkSize;      /* as camptp_download's */
  uint32_t deadlineMs;     /* the whole download's time from the call, in milliseconds; 0:
                              none. Checked before each request: a download ends within
                              it plus one exchange's timeout (the transport's) */
  CamPtpProgress progress; /* may be null */
  void* context;           /* for progress and the sink */
  /* May be null. Set to non-zero (by another thread, a signal handler, the progress
   * callback), it stops the download before its next request: CAMPTP_E_STOPPED. A
   * request under way is the transport's: to end one the camera stalls at once, not at
   * the transport's timeout, set the flag and then ask the transport to give up
   * (camptpip_set_cancel, camusb_set_cancel: the wait ends within milliseconds, at most
   * one 50 ms slice on USB); a request that fails while the flag is set gives
   * CAMPTP_E_STOPPED too, whatever the transport returned. The transport's connection is
   * then broken until it reconnects (camptpip.h). */
  const volatile int32_t* stop;
} CamPtpDownloadOptions;

/* camptp_download with options. Results: those of camptp_download, CAMPTP_E_DEADLINE
 * (the deadline passed; the connection is in sync), CAMPTP_E_STOPPED (also: *stop set),
 * E_INVALIDARG (an unknown options size, flags other than 0). */
HRESULT camptp_download_ex(CamSession* session, uint32_t handle, const CamPtpDownloadOptions* options,
                           CamPtpSink sink);

/* camptp_download_to_directory with options. Results: those of
 * camptp_download_to_directory, CAMPTP_E_DEADLINE, CAMPTP_E_STOPPED (*stop set), and
 * E_INVALIDARG for an unknown options size. Nothing is left after either. */
HRESULT camptp_download_to_directory_ex(CamSession* session, uint32_t handle, const char* directory,
                                        const CamPtpDownloadOptions* options, char* pathOut,
                                        uint32_t pathSize);

/* The safe file name camptp_download_to_directory gives `cameraName` (any bytes up to its
 * NUL) for object `handle`, into `out` (NUL-terminated; `size` of 256 always holds it). In
 * this order: a byte that does not belong to a well-formed UTF-8 character becomes U+FFFD;
 * every character that could leave the directory or that Windows refuses (/ \ : * ? " < > |,
 * the C0 and C1 control characters and DEL) becomes '_'; a name longer than 200 bytes is
 * cut at a character, its extension (the last '.' and what follows, up to 16 bytes) kept;
 * a name Windows reserves (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT with a
 * superscript 1, 2 or 3, CONIN$, CONOUT$, in any case, alone or before a '.', trailing
 * spaces before it included: "NUL .txt") gets a leading '_' (and is cut again); leading
 * and trailing dots and spaces become '_'; an empty name becomes "object-<handle>". The
 * result is therefore never empty, valid UTF-8, at most 200 bytes, has no leading or
 * trailing dot or space, is not reserved, and is its own safe name. S_OK, E_INVALIDARG for
 * a null argument or a `size` that cannot hold the name, or E_OUTOFMEMORY. */
HRESULT camptp_safe_file_name(const char* cameraName, uint32_t handle, char* out, uint32_t size);

/* ---------------------------------------------------------------------------------
 * Device properties
 * ------------------------------------------------------------------------------ */

/* A property value of any datatype.
 *   integers of up to 64 bits   count 1; `data` points at the value in the host's byte
 *                               order (1, 2, 4 or 8 bytes); signedValue and unsignedValue
 *                               both hold its 64 bits, extended as its type says:
 *                               sign-extended for a signed type (INT8 -1: unsignedValue
 *                               0xFFFFFFFFFFFFFFFF), zero-extended for an unsigned one
 *                               (a UINT64 above INT64_MAX: signedValue negative)
 *   128-bit integers            count 1; `data` points at 16 bytes, little-endian
 *                               (signedValue and unsignedValue: its low 64 bits)
 *   arrays (type | 0x4000)      count elements of the element's size at `data`
 *   strings                     `data` is UTF-8 with its NUL, `count` its bytes without
 *                               the NUL
 * In a block the library hands out, `data` points into that block. */
typedef struct CamPtpValue {
  uint16_t dataType;
  uint16_t reserved; /* 0 */
  uint32_t count;
  int64_t signedValue;
  uint64_t unsignedValue;
  const void* data;
} CamPtpValue;

/* The form of a property description. */
#define CAMPTP_FORM_NONE 0u
#define CAMPTP_FORM_RANGE 1u
#define CAMPTP_FORM_ENUMERATION 2u

/* A DevicePropDesc dataset: one task-memory block. A range form fills rangeMin, rangeMax
 * and rangeStep; an enumeration form fills `values` with valueCount values. */
typedef struct CamPtpPropertyDesc {
  uint16_t propertyCode;
  uint16_t dataType;
  uint8_t writable;  /* GetSet: 1 the host may set it */
  uint8_t form;      /* CAMPTP_FORM_* */
  uint16_t valueCount;
  CamPtpValue factoryDefault;
  CamPtpValue current;
  CamPtpValue rangeMin, rangeMax, rangeStep;
  const CamPtpValue* values;
} CamPtpPropertyDesc;

/* GetDevicePropDesc of property `code`: on S_OK *desc is a new block. */
HRESULT camptp_get_property_desc(CamSession* session, uint16_t code, CamPtpPropertyDesc** desc);

/* GetDevicePropValue of property `code`, whose datatype is `dataType` (from its
 * description): on S_OK *value is a new block. E_INVALIDARG for a datatype PTP does not
 * define. */
HRESULT camptp_get_property_value(CamSession* session, uint16_t code, uint16_t dataType,
                                  CamPtpValue** value);

/* SetDevicePropValue of property `code` to *value, encoded as value->dataType says:
 * integers from `data` (host order; 128-bit ones as 16 bytes little-endian; a null `data`
 * takes signedValue or unsignedValue), arrays of `count` elements from `data`, strings
 * from the UTF-8 at `data` (at most 254 UTF-16 units). The value goes in the short pair's
 * command buffer (38 bytes plus the encoded value). E_INVALIDARG for a datatype PTP does
 * not define, a null `data` where one is needed, a string that is not UTF-8 or too long,
 * or a value longer than the short command buffer holds. */
HRESULT camptp_set_property_value(CamSession* session, uint16_t code, const CamPtpValue* value);

/* ---------------------------------------------------------------------------------
 * Tethering: every object the camera announces, once each, in order
 * ------------------------------------------------------------------------------ */

/* A tether tracker: it takes the camera's events and hands out the objects to fetch.
 * Every ObjectAdded (CAMPTP_EVENT_OBJECT_ADDED) of a handle not announced before queues
 * that handle, in the order announced, several from one capture included; an ObjectAdded
 * of a handle already announced (the last CAMPTP_TETHER_REMEMBERED are remembered) is
 * skipped and counted. A capture the host expects (camptp_tether_expect) has one deadline:
 * it ends with its CaptureComplete (CAMPTP_EVENT_CAPTURE_COMPLETE) once it has announced
 * an object, or at the deadline; other events, and a CaptureComplete that belongs to no
 * object of it (before its first object, or with another transaction ID than its first
 * ObjectAdded when that one carries one), neither end it nor move its deadline.
 *
 *     CamPtpTether* tether = NULL;
 *     camptp_tether_create(&tether);
 *     camptpip_set_event_callback(transport, camptp_tether_post, tether);
 *     for (int shot = 0; shot < 3; ++shot) {
 *       camptp_tether_expect(tether, 10000);        before the capture starts
 *       camptp_initiate_capture(&session, 0, 0);
 *       uint32_t handle;
 *       while (camptp_tether_next(tether, &handle) == S_OK)
 *         ... camptp_download_to_directory(&session, handle, ...) ...
 *     }
 *     camptpip_set_event_callback(transport, NULL, NULL);   no more posts
 *     camptp_tether_destroy(tether);
 *
 * camptp_tether_post may be called from any thread (a transport's event thread) while the
 * host calls the others from its own; the tracker has no session and sends nothing. It
 * holds a fixed amount of memory, allocated when it is created. */
typedef struct CamPtpTether CamPtpTether;

/* New objects queued and not yet handed out, at most; one more is dropped and counted. */
#define CAMPTP_TETHER_QUEUE 1024u
/* The latest announced handles remembered to skip their duplicates. */
#define CAMPTP_TETHER_REMEMBERED 4096u

/* camptp_tether_next: the capture expected announced no object by its deadline.
 * HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT): a value of its own, apart from every other
 * timeout's, so that the connection is not taken for broken. */
#define CAMPTP_E_NO_PICTURE ((HRESULT)0x80070079)

/* What a tracker has seen since it was created. */
typedef struct CamPtpTetherCounts {
  uint32_t announced;   /* ObjectAdded of a new handle: queued (or dropped) */
  uint32_t duplicates;  /* ObjectAdded of a handle already announced: skipped */
  uint32_t dropped;     /* new handles not queued: CAMPTP_TETHER_QUEUE were waiting */
  uint32_t queued;      /* handles waiting for camptp_tether_next now */
  uint32_t expected;    /* captures expected (camptp_tether_expect) */
  uint32_t completed;   /* of them, ended by their CaptureComplete */
  uint32_t timedOut;    /* of them, ended by their deadline (with or without an object) */
  uint32_t otherEvents; /* every other event, and CaptureComplete of no capture expected */
} CamPtpTetherCounts;

/* A new tracker into *tether: S_OK; E_INVALIDARG for a null tether; E_OUTOFMEMORY (*tether
 * left as it was). Release it with camptp_tether_destroy. */
HRESULT camptp_tether_create(CamPtpTether** tether);

/* Releases the tracker (a null one is ignored). Stop every post first: set the transport's
 * event callback to null (which waits for a callback under way) or close the transport. */
void camptp_tether_destroy(CamPtpTether* tether);

/* Takes one event: a CamEventCallback (camtransport.h), to be set as the transport's event
 * callback with the tracker as its context, or called with each event a host reads itself.
 * Null arguments are ignored. It never blocks on the host's calls for longer than they
 * take to read the tracker's state. */
void camptp_tether_post(void* tether, const CamEvent* event);

/* Expects a capture: call it before starting the capture (InitiateCapture, or a vendor
 * command that takes a picture), so that no event of it goes by unseen. The capture's
 * deadline is timeoutMs from now; a capture still expected is replaced (counted as timed
 * out). Objects already queued stay queued. S_OK; E_INVALIDARG for a null tether. */
HRESULT camptp_tether_expect(CamPtpTether* tether, uint32_t timeoutMs);

/* The next object to fetch, waiting for it while a capture is expected:
 *   S_OK                 *handle is the oldest queued handle (new, announced once)
 *   S_FALSE              nothing is queued and no capture is expected: the expected one
 *                        ended by its CaptureComplete or, after announcing an object, by
 *                        its deadline (counts: completed, timedOut); *handle untouched
 *   CAMPTP_E_NO_PICTURE  the deadline passed and the capture announced no object; it is
 *                        no longer expected
 *   E_INVALIDARG         a null argument
 * It waits until the capture's deadline at most, whatever events arrive meanwhile. */
HRESULT camptp_tether_next(CamPtpTether* tether, uint32_t* handle);

/* What the tracker has seen, into *counts: S_OK; E_INVALIDARG for a null argument. */
HRESULT camptp_tether_counts(CamPtpTether* tether, CamPtpTetherCounts* counts);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

CAMSDK_ASSERT_LAYOUT(sizeof(CamPtpValue) == 32, "CamPtpValue is 32 bytes");
CAMSDK_ASSERT_LAYOUT(sizeof(CamPtpDownloadOptions) == 40, "CamPtpDownloadOptions is 40 bytes");
CAMSDK_ASSERT_LAYOUT(sizeof(CamPtpTetherCounts) == 32, "CamPtpTetherCounts is 32 bytes");

/* The name of a result a camptp function returned: "CAMPTP_E_STOPPED" ...
 * "CAMPTP_E_NO_PICTURE" for its own, CamTransportResultName (camtransport.h) for a
 * transport's, which camptp passes on, and CamResultName (camsdk.h) for every other.
 * Never null; the text is static. */
static inline const char* CamPtpResultName(HRESULT hr) {
  switch (hr) {
    case CAMPTP_E_STOPPED: return "CAMPTP_E_STOPPED";
    case CAMPTP_E_TOO_LARGE: return "CAMPTP_E_TOO_LARGE";
    case CAMPTP_E_DEADLINE: return "CAMPTP_E_DEADLINE";
    case CAMPTP_E_FILE_EXISTS: return "CAMPTP_E_FILE_EXISTS";
    case CAMPTP_E_PATH_NOT_FOUND: return "CAMPTP_E_PATH_NOT_FOUND";
    case CAMPTP_E_NOT_A_DIRECTORY: return "CAMPTP_E_NOT_A_DIRECTORY";
    case CAMPTP_E_ACCESS_DENIED: return "CAMPTP_E_ACCESS_DENIED";
    case CAMPTP_E_WRITE_PROTECTED: return "CAMPTP_E_WRITE_PROTECTED";
    case CAMPTP_E_DISK_FULL: return "CAMPTP_E_DISK_FULL";
    case CAMPTP_E_FILE_SYSTEM_LIMIT: return "CAMPTP_E_FILE_SYSTEM_LIMIT";
    case CAMPTP_E_WRITE: return "CAMPTP_E_WRITE";
    case CAMPTP_E_NO_PICTURE: return "CAMPTP_E_NO_PICTURE";
    default: return CamTransportResultName(hr);
  }
}

#ifdef __cplusplus
}
#endif

#endif /* CAMPTP_H */
