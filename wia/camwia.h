/* camwia.h: finding a camera through Windows Image Acquisition (WIA) and handing its
 * IWiaItemExtras to the SDK. Windows only; the library is camwia.dll.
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
 * The library keeps no state between calls and starts no thread; its functions may be
 * called from any number of threads at once.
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

typedef HRESULT (*PFN_camwia_list_devices)(uint32_t flags, CamWiaDevice** devicesOut,
                                           uint32_t* countOut, uint32_t* stepOut);
typedef HRESULT (*PFN_camwia_open_device)(const wchar_t* deviceId,
                                          struct IWiaItemExtras** deviceOut,
                                          uint32_t* stepOut);
typedef void (*PFN_camwia_close_device)(struct IWiaItemExtras* device);

#ifdef __cplusplus
}
#endif

#endif
