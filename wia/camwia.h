/* camwia.h: finding a camera through Windows Image Acquisition (WIA), handing its
 * IWiaItemExtras to the SDK, and listing, fetching, taking and watching its pictures.
 * Windows only; the library is camwia.dll.
 *
 * A host lists the WIA devices that are cameras, opens one (by its device ID, or the
 * first camera found), stores the IWiaItemExtras it gets in CamSession.device, makes its
 * calls, and closes the camera when it is done:
 *
 *     CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);   (or COINIT_MULTITHREADED)
 *     struct IWiaItemExtras* camera = NULL;
 *     uint32_t step = 0;
 *     HRESULT hr = camwia_open_device(NULL, &camera, &step);  first camera
 *     if (SUCCEEDED(hr)) {
 *       session.device = camera;
 *       ... nxl_ calls ...
 *       camwia_close_device(camera);
 *     }
 *
 * The library keeps no state between calls (but the registrations of a watch, from
 * camwia_watch_events to camwia_unwatch_events) and starts no thread; its functions may
 * be called from any number of threads at once.
 *
 * COM. The library never ends a COM initialisation it did not begin, and never leaves one
 * behind:
 *   - camwia_list_devices works on a thread in a single-threaded apartment (STA), in the
 *     multithreaded apartment (MTA), or with no COM at all: on such a thread it joins the
 *     MTA for the length of the call (CoInitializeEx, COINIT_MULTITHREADED) and leaves it
 *     before it returns (CoUninitialize).
 *   - camwia_open_device returns an interface pointer that belongs to the calling thread's
 *     apartment, so that thread must be in one (STA or MTA) before the call and stay in it
 *     for as long as it uses the camera; on a thread with no COM it returns
 *     CO_E_NOTINITIALIZED. From an STA the pointer is used on that thread only (marshal it
 *     to use it on another); from the MTA, by any thread of the MTA. Every nxl_ call and
 *     camwia_close_device on it follow the same rule.
 *
 * Results. Every function returns an HRESULT and, when `stepOut` is not null, writes
 * through it the step that failed (CAMWIA_STEP_NONE on success), so that a failure the
 * library passes on unchanged still says where it happened. On a failure the function
 * writes nothing else: *devicesOut, *countOut and *deviceOut keep what they held.
 *   S_OK                 success
 *   E_INVALIDARG         a required pointer is null, an unknown flag is set, or the
 *                        device ID is empty (step CAMWIA_STEP_NONE)
 *   E_OUTOFMEMORY        the library could not allocate (step CAMWIA_STEP_NONE)
 *   CO_E_NOTINITIALIZED  0x800401F0: camwia_open_device on a thread with no COM
 *                        (step CAMWIA_STEP_COM)
 *   CAMWIA_E_NO_WIA      0x80040201: the WIA device manager cannot be created
 *                        (CoCreateInstance of CLSID_WiaDevMgr failed: WIA is not
 *                        installed, or its service is not running) (CAMWIA_STEP_MANAGER)
 *   CAMWIA_E_NO_CAMERA   0x80040202: camwia_open_device with no ID, and the device
 *                        manager lists no camera (CAMWIA_STEP_ENUMERATE)
 *   CAMWIA_E_NO_EXTRAS   0x80040203: the device's root item has no IWiaItemExtras
 *                        interface (its QueryInterface failed) (CAMWIA_STEP_EXTRAS)
 *   any other failure    the platform's own HRESULT, passed on unchanged:
 *                        CoInitializeEx (CAMWIA_STEP_COM); IWiaDevMgr::EnumDeviceInfo
 *                        and IEnumWIA_DEV_INFO::Next (CAMWIA_STEP_ENUMERATE), and
 *                        E_POINTER when Next reports a device but hands out a null
 *                        pointer (CAMWIA_STEP_ENUMERATE);
 *                        IWiaPropertyStorage::ReadMultiple (CAMWIA_STEP_PROPERTIES);
 *                        IWiaDevMgr::CreateDevice (CAMWIA_STEP_CREATE_DEVICE), for
 *                        example WIA_S_NO_DEVICE_AVAILABLE (0x80210015, a failure
 *                        despite its name) for an ID that names no connected device.
 * Wine, for one, creates the device manager but implements neither its enumeration nor
 * CreateDevice: listing and opening the first camera return E_NOTIMPL (0x80004001) with
 * CAMWIA_STEP_ENUMERATE, opening by ID returns it with CAMWIA_STEP_CREATE_DEVICE. */
#ifndef CAMWIA_H
#define CAMWIA_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The camera's interface, declared as <wia.h> declares it (which a host includes before
 * or after this header, or not at all: nothing here needs more than its name). */
#ifndef __IWiaItemExtras_FWD_DEFINED__
#define __IWiaItemExtras_FWD_DEFINED__
typedef struct IWiaItemExtras IWiaItemExtras;
#endif

#define CAMWIA_E_NO_WIA ((HRESULT)0x80040201)
#define CAMWIA_E_NO_CAMERA ((HRESULT)0x80040202)
#define CAMWIA_E_NO_EXTRAS ((HRESULT)0x80040203)

/* The steps, in the order a call takes them: what *stepOut says failed. */
#define CAMWIA_STEP_NONE 0u          /* no failure, or one of the library's own checks */
#define CAMWIA_STEP_COM 1u           /* the calling thread's COM initialisation */
#define CAMWIA_STEP_MANAGER 2u       /* creating the WIA device manager */
#define CAMWIA_STEP_ENUMERATE 3u     /* enumerating the devices */
#define CAMWIA_STEP_PROPERTIES 4u    /* reading a device's properties */
#define CAMWIA_STEP_CREATE_DEVICE 5u /* creating the device (IWiaDevMgr::CreateDevice) */
#define CAMWIA_STEP_EXTRAS 6u        /* asking its root item for IWiaItemExtras */

/* Flags of camwia_list_devices. */
#define CAMWIA_LIST_CAMERAS 0u /* only the devices whose type is "digital camera" */
#define CAMWIA_LIST_ALL 1u     /* every WIA device: scanners and video devices too */

/* The type of a device as WIA reports it (WIA_DIP_DEV_TYPE): the STI device type in the
 * high word, the subtype in the low word. */
#define CAMWIA_DEVICE_TYPE(type) ((uint32_t)(type) >> 16)
#define CAMWIA_TYPE_SCANNER 1u /* StiDeviceTypeScanner */
#define CAMWIA_TYPE_CAMERA 2u  /* StiDeviceTypeDigitalCamera */
#define CAMWIA_TYPE_VIDEO 3u   /* StiDeviceTypeStreamingVideo */

/* One WIA device, as read from its WIA properties. The texts are NUL-terminated UTF-16
 * and never null (a property the device does not have reads as ""). A text is read as
 * VT_BSTR or VT_LPWSTR and the type as VT_I4 or VT_UI4; a property of any other kind
 * reads as "" or 0. Texts of any length are copied whole; one that holds a NUL reads, as
 * a C string, up to that NUL. */
typedef struct CamWiaDevice {
  const wchar_t* id;           /* WIA_DIP_DEV_ID: what camwia_open_device takes */
  const wchar_t* name;         /* WIA_DIP_DEV_NAME: the name Windows shows */
  const wchar_t* manufacturer; /* WIA_DIP_VEND_DESC: the maker's description */
  const wchar_t* description;  /* WIA_DIP_DEV_DESC: the device's description */
  uint32_t type;               /* WIA_DIP_DEV_TYPE; CAMWIA_DEVICE_TYPE(type) */
  uint32_t reserved;           /* 0 */
} CamWiaDevice;

/* Lists the WIA devices connected to this computer (WIA_DEVINFO_ENUM_LOCAL) in the order
 * the device manager enumerates them: the cameras only (CAMWIA_LIST_CAMERAS) or every
 * device (CAMWIA_LIST_ALL). A device without an ID is left out, and so is one whose
 * ReadMultiple answers S_FALSE (none of its properties exists). At most 1024 devices are
 * read: an enumeration that never ends returns S_OK with what the first 1024 held. On
 * success *countOut is the number listed and *devicesOut an array of them, one
 * block of task memory with their texts, which the caller frees with one
 * CoTaskMemFree(*devicesOut); with no device listed, *devicesOut is NULL and *countOut 0.
 * Results: S_OK, E_INVALIDARG, E_OUTOFMEMORY, CAMWIA_E_NO_WIA, the platform's failures
 * (CAMWIA_STEP_COM, _ENUMERATE, _PROPERTIES); see the top of this file. */
HRESULT camwia_list_devices(uint32_t flags, CamWiaDevice** devicesOut, uint32_t* countOut,
                            uint32_t* stepOut);

/* Opens the WIA device `deviceId` (as listed), or the first camera listed when
 * `deviceId` is NULL (that camera's whole ID is passed to CreateDevice, even one holding
 * a NUL): creates it through the WIA device manager and asks its root item for
 * IWiaItemExtras. On success *deviceOut is that interface, holding one reference that
 * the caller owns; store it in CamSession.device, and release it with
 * camwia_close_device (or IUnknown::Release) when done. Nothing else stays open. The
 * calling thread must be in a COM apartment (see the top of this file).
 * Results: S_OK, E_INVALIDARG, E_OUTOFMEMORY, CO_E_NOTINITIALIZED, CAMWIA_E_NO_WIA,
 * CAMWIA_E_NO_CAMERA, CAMWIA_E_NO_EXTRAS, the platform's failures (CAMWIA_STEP_ENUMERATE,
 * _PROPERTIES when no ID is given; CAMWIA_STEP_CREATE_DEVICE). */
HRESULT camwia_open_device(const wchar_t* deviceId, struct IWiaItemExtras** deviceOut,
                           uint32_t* stepOut);

/* Releases the reference camwia_open_device handed out. NULL does nothing. */
void camwia_close_device(struct IWiaItemExtras* device);

/* ---- The camera's pictures --------------------------------------------------------
 *
 * The functions below take the `device` camwia_open_device handed out (the root item's
 * IWiaItemExtras) and reach the camera's item tree through it: the root item's
 * IWiaItem (WIA 1.0: IWiaItem, IWiaPropertyStorage, IWiaDataTransfer with
 * IWiaDataCallback, IWiaEventCallback; present on every Windows this library runs on).
 * They keep the rules of camwia_open_device's pointer: call them on the thread (STA) or
 * in the apartment (MTA) that opened the device; a thread with no COM gets
 * CO_E_NOTINITIALIZED (CAMWIA_STEP_COM). Each releases every interface it takes before
 * it returns, on every path; only camwia_watch_events keeps some, until
 * camwia_unwatch_events. The device keeps its one reference, the caller's.
 *
 * Further results of these functions (with the step that failed):
 *   CAMWIA_E_NO_ITEM  0x80040204: no item of that full item name (FindItemByName found
 *                     none), or the item is a folder, which holds no data
 *                     (CAMWIA_STEP_FIND)
 *   CAMWIA_E_SIZE     0x80040205: the transfer delivered more or fewer bytes than the
 *                     item's size (WIA_IPA_ITEM_SIZE, when the item states one), or a
 *                     band that does not follow the one before (CAMWIA_STEP_TRANSFER)
 *   0x800704C7        HRESULT_FROM_WIN32(ERROR_CANCELLED): the progress callback or the
 *                     sink asked to stop, or WIA ended the transfer with S_FALSE
 *                     (cancelled) (CAMWIA_STEP_TRANSFER)
 *   the file's cause  for camwia_download, with CAMWIA_STEP_FILE, the values camptp.h
 *                     gives its directory downloads: 0x80070050 (ERROR_FILE_EXISTS: a
 *                     file of the final name exists and CAMWIA_DOWNLOAD_OVERWRITE is not
 *                     set), 0x80070003 (path not found), 0x8007010B (not a directory),
 *                     0x80070005 (access denied), 0x80070013 (write protected),
 *                     0x80070070 (disk full), 0x80070299 (file system limit), 0x8007001D
 *                     (any other write failure)
 *   the platform's    passed on unchanged: the root item's QueryInterface for IWiaItem,
 *                     EnumChildItems, IEnumWiaItem::Next (E_POINTER when it reports an
 *                     item but hands out none) and GetItemType (CAMWIA_STEP_ITEMS); an
 *                     item's QueryInterface for IWiaPropertyStorage and ReadMultiple
 *                     (CAMWIA_STEP_PROPERTIES); FindItemByName (CAMWIA_STEP_FIND);
 *                     QueryInterface for IWiaDataTransfer, WriteMultiple of the medium
 *                     and idtGetBandedData (CAMWIA_STEP_TRANSFER), for example
 *                     WIA_ERROR_ITEM_DELETED (0x80210009) when the picture is deleted
 *                     during its transfer; DeviceCommand (CAMWIA_STEP_COMMAND);
 *                     RegisterEventCallbackInterface (CAMWIA_STEP_EVENTS). A device
 *                     manager that cannot be created is CAMWIA_E_NO_WIA
 *                     (CAMWIA_STEP_MANAGER), as for opening.
 * A failed call writes nothing through its out pointers (a sink may have received bytes
 * before the failure). */

#define CAMWIA_E_NO_ITEM ((HRESULT)0x80040204)
#define CAMWIA_E_SIZE ((HRESULT)0x80040205)

#define CAMWIA_STEP_ITEMS 7u      /* walking the item tree (IWiaItem, IEnumWiaItem) */
#define CAMWIA_STEP_FIND 8u       /* finding the item by its full item name */
#define CAMWIA_STEP_FILE 9u       /* the directory and the file written in it */
#define CAMWIA_STEP_TRANSFER 10u  /* the item's data transfer */
#define CAMWIA_STEP_COMMAND 11u   /* the device command (take a picture) */
#define CAMWIA_STEP_EVENTS 12u    /* registering for the device's events */

/* The item types of CamWiaItem.type: WIA's item type flags (GetItemType), these and
 * others, as WIA reports them. */
#define CAMWIA_ITEM_IMAGE 0x1u  /* WiaItemTypeImage: a picture */
#define CAMWIA_ITEM_FILE 0x2u   /* WiaItemTypeFile: an item with data to transfer */
#define CAMWIA_ITEM_FOLDER 0x4u /* WiaItemTypeFolder: holds other items */

#define CAMWIA_NO_PARENT 0xFFFFFFFFu

/* One item of the camera's tree. Texts are NUL-terminated UTF-16 and never null ("" for a
 * property the item does not have). */
typedef struct CamWiaItem {
  const wchar_t* name;     /* WIA_IPA_ITEM_NAME, e.g. "IMG_0001" */
  const wchar_t* fullName; /* WIA_IPA_FULL_ITEM_NAME: what camwia_download takes */
  const wchar_t* fileName; /* the camera's file name: the item name and, when the item
                              has one, "." and WIA_IPA_FILENAME_EXTENSION ("IMG_0001.JPG") */
  uint64_t size;           /* WIA_IPA_ITEM_SIZE in bytes; 0 for a folder, or unknown */
  GUID format;             /* WIA_IPA_FORMAT (WiaImgFmt_JPEG ...); all zero when none */
  SYSTEMTIME time;         /* WIA_IPA_ITEM_TIME, the capture time; all zero when none */
  uint32_t type;           /* the item type flags: CAMWIA_ITEM_FOLDER, _FILE, _IMAGE ... */
  uint32_t parent;         /* the index of its folder in the list; CAMWIA_NO_PARENT for
                              the items directly under the root */
} CamWiaItem;

/* Lists the camera's items under its root, folders before what they hold, each folder's
 * items in the order WIA enumerates them (into folders at most 16 deep; at most 65536
 * items: a tree that never ends returns S_OK with what those held). An item without a
 * full item name, or flagged deleted or disconnected, is left out (and so is what it
 * holds). On success *itemsOut is one block of task memory holding the records and their
 * texts, freed with one CoTaskMemFree(*itemsOut), and *countOut their number; with no
 * item, *itemsOut is NULL and *countOut 0.
 * Results: S_OK, E_INVALIDARG (a null pointer), E_OUTOFMEMORY, CO_E_NOTINITIALIZED, and
 * the platform's (CAMWIA_STEP_ITEMS, _PROPERTIES); see above. */
HRESULT camwia_list_items(struct IWiaItemExtras* device, CamWiaItem** itemsOut,
                          uint32_t* countOut, uint32_t* stepOut);

/* Called as the bytes arrive: `done` of `total` (the item's size, or 0 when unknown).
 * Return 0 to go on, anything else to stop: the call then ends with
 * HRESULT_FROM_WIN32(ERROR_CANCELLED) and leaves no file. Called during the download, one
 * call at a time: from an STA on the calling thread (COM dispatches WIA's callback while
 * the call waits), from the MTA on a thread of the MTA. */
typedef int (*CamWiaProgress)(void* context, uint64_t done, uint64_t total);

/* Receives the item's bytes in order, `size` at a time (never 0). Return 0 to go on,
 * anything else to stop (HRESULT_FROM_WIN32(ERROR_CANCELLED)). Called as CamWiaProgress
 * is; the bytes are valid for the length of the call. */
typedef int (*CamWiaSink)(void* context, const uint8_t* bytes, uint32_t size);

#define CAMWIA_DOWNLOAD_OVERWRITE 1u /* replace a file of the final name */

/* Downloads the item `fullItemName` (CamWiaItem.fullName) into `directory`, under the
 * camera's file name made safe by the rules camptp_safe_file_name keeps (never a path; an
 * empty name becomes "object-0"). The bytes go to a temporary file in the directory
 * (".camptp-<pid>-<n>.part") that gets its final name only when every byte arrived and
 * is on the disk; on any failure or stop it is removed, and nothing is left. An existing
 * file of the final name is replaced only with CAMWIA_DOWNLOAD_OVERWRITE; without it the
 * call fails with 0x80070050 before anything is transferred. Temporary files that dead
 * processes left in the directory are removed on the process's first download into it
 * (those unchanged for a minute).
 * When `pathOut` is not null it receives the file's path, cut to `pathChars` characters
 * with its NUL. `progress` may be null.
 * Results: S_OK, E_INVALIDARG (a null pointer, an unknown flag, a directory that is not
 * valid UTF-16), E_OUTOFMEMORY, CO_E_NOTINITIALIZED, CAMWIA_E_NO_ITEM, CAMWIA_E_SIZE,
 * HRESULT_FROM_WIN32(ERROR_CANCELLED), the file's cause, the platform's; see above. */
HRESULT camwia_download(struct IWiaItemExtras* device, const wchar_t* fullItemName,
                        const wchar_t* directory, uint32_t flags, CamWiaProgress progress,
                        void* context, wchar_t* pathOut, uint32_t pathChars,
                        uint32_t* stepOut);

/* Downloads the item `fullItemName` to `sink` (for hosts that keep pictures in memory).
 * The sink may have received bytes before any failure. `progress` may be null.
 * Results: those of camwia_download but the file's. */
HRESULT camwia_download_to_sink(struct IWiaItemExtras* device, const wchar_t* fullItemName,
                                CamWiaSink sink, CamWiaProgress progress, void* context,
                                uint32_t* stepOut);

/* Writes the item `fullItemName` to `stream` at its position (IStream::Write), for hosts
 * that keep pictures in a stream (CreateStreamOnHGlobal, SHCreateMemStream, a file's
 * stream). The call keeps no reference to the stream. The stream may have received bytes
 * before any failure. `progress` may be null.
 * Results: those of camwia_download_to_sink, and with CAMWIA_STEP_FILE the stream's own
 * Write failure, or STG_E_MEDIUMFULL (0x80030070) when it took fewer bytes than given. */
HRESULT camwia_download_to_stream(struct IWiaItemExtras* device, const wchar_t* fullItemName,
                                  struct IStream* stream, CamWiaProgress progress, void* context,
                                  uint32_t* stepOut);

/* Asks the camera to take a picture (IWiaItem::DeviceCommand with WIA_CMD_TAKE_PICTURE).
 * When WIA hands out the new item, *itemOut is one task-memory block holding its record
 * (freed with CoTaskMemFree); when it creates none (the picture then arrives as a
 * CAMWIA_EVENT_ITEM_CREATED event), *itemOut is NULL. `itemOut` may be null: the item is
 * then not read.
 * Results: S_OK, E_INVALIDARG, E_OUTOFMEMORY, CO_E_NOTINITIALIZED, the platform's
 * (CAMWIA_STEP_ITEMS, _COMMAND, for example E_NOTIMPL from a camera without the command,
 * and _PROPERTIES); see above. */
HRESULT camwia_take_picture(struct IWiaItemExtras* device, CamWiaItem** itemOut,
                            uint32_t* stepOut);

/* The events delivered to a CamWiaEventCallback. */
#define CAMWIA_EVENT_ITEM_CREATED 1u  /* WIA_EVENT_ITEM_CREATED: a new picture */
#define CAMWIA_EVENT_ITEM_DELETED 2u  /* WIA_EVENT_ITEM_DELETED */
#define CAMWIA_EVENT_DISCONNECTED 3u  /* WIA_EVENT_DEVICE_DISCONNECTED: the device is gone */

/* One of the device's events: `fullItemName` names the item (what camwia_download takes;
 * "" for CAMWIA_EVENT_DISCONNECTED, never null), valid for the length of the call. Called
 * on a thread WIA chooses: in an STA, the registering thread while it dispatches
 * messages; in the MTA, any thread of it. Calls do not overlap. The callback may call
 * camwia_unwatch_events, but not take the camera's other functions from a thread outside
 * the device's apartment. */
typedef void (*CamWiaEventCallback)(void* context, uint32_t event, const wchar_t* fullItemName);

typedef struct CamWiaWatch CamWiaWatch;

/* Registers `callback` for the three events of this device (its WIA_DIP_DEV_ID, read from
 * the root item), through IWiaDevMgr::RegisterEventCallbackInterface. On success
 * *watchOut holds the registrations until camwia_unwatch_events. On a failure none stays
 * registered.
 * Results: S_OK, E_INVALIDARG, E_OUTOFMEMORY, CO_E_NOTINITIALIZED, CAMWIA_E_NO_WIA
 * (CAMWIA_STEP_MANAGER), E_UNEXPECTED (the root item states no device ID:
 * CAMWIA_STEP_PROPERTIES), the platform's (CAMWIA_STEP_ITEMS, _PROPERTIES, _EVENTS); see
 * above. */
HRESULT camwia_watch_events(struct IWiaItemExtras* device, CamWiaEventCallback callback,
                            void* context, CamWiaWatch** watchOut, uint32_t* stepOut);

/* Unregisters and frees the watch, from the apartment that made it (or from the
 * callback). When it returns, no call of the callback is under way (unless it was called
 * from that callback) and none follows. NULL does nothing. */
void camwia_unwatch_events(CamWiaWatch* watch);

typedef HRESULT (*PFN_camwia_list_devices)(uint32_t flags, CamWiaDevice** devicesOut,
                                           uint32_t* countOut, uint32_t* stepOut);
typedef HRESULT (*PFN_camwia_open_device)(const wchar_t* deviceId,
                                          struct IWiaItemExtras** deviceOut,
                                          uint32_t* stepOut);
typedef void (*PFN_camwia_close_device)(struct IWiaItemExtras* device);
typedef HRESULT (*PFN_camwia_list_items)(struct IWiaItemExtras* device, CamWiaItem** itemsOut,
                                         uint32_t* countOut, uint32_t* stepOut);
typedef HRESULT (*PFN_camwia_download)(struct IWiaItemExtras* device, const wchar_t* fullItemName,
                                       const wchar_t* directory, uint32_t flags,
                                       CamWiaProgress progress, void* context, wchar_t* pathOut,
                                       uint32_t pathChars, uint32_t* stepOut);
typedef HRESULT (*PFN_camwia_download_to_sink)(struct IWiaItemExtras* device,
                                               const wchar_t* fullItemName, CamWiaSink sink,
                                               CamWiaProgress progress, void* context,
                                               uint32_t* stepOut);
typedef HRESULT (*PFN_camwia_download_to_stream)(struct IWiaItemExtras* device,
                                                 const wchar_t* fullItemName,
                                                 struct IStream* stream, CamWiaProgress progress,
                                                 void* context, uint32_t* stepOut);
typedef HRESULT (*PFN_camwia_take_picture)(struct IWiaItemExtras* device, CamWiaItem** itemOut,
                                           uint32_t* stepOut);
typedef HRESULT (*PFN_camwia_watch_events)(struct IWiaItemExtras* device,
                                           CamWiaEventCallback callback, void* context,
                                           CamWiaWatch** watchOut, uint32_t* stepOut);
typedef void (*PFN_camwia_unwatch_events)(CamWiaWatch* watch);

#ifdef __cplusplus
}
#endif

#endif
