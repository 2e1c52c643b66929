/* camwia.h compiles as C, alone and beside <wia.h> (before it or after it), and a C host
 * can use each of its declarations. */
#if defined(WIA_FIRST)
#include <wia.h>
#endif
#include "camwia.h"
#if defined(WIA_AFTER)
#include <wia.h>
#endif

/* Gives 1 only when done exceeds a known total: 5 of 4 gives 1, while 5 with a total of 0 gives 0. */
static int Progress(void* context, uint64_t done, uint64_t total) {
  (void)context;
  return done > total && total != 0;
}
static int Sink(void* context, const uint8_t* bytes, uint32_t size) {
  (void)context;
  return bytes == NULL || size == 0;
}
static void Event(void* context, uint32_t event, const wchar_t* fullItemName) {
  (void)context, (void)fullItemName;
  (void)(event == CAMWIA_EVENT_ITEM_CREATED || event == CAMWIA_EVENT_ITEM_DELETED ||
         event == CAMWIA_EVENT_DISCONNECTED);
}

/* The pictures' declarations, as a C host uses them. */
static HRESULT camwia_header_c_pictures(IWiaItemExtras* camera) {
  /* Assigning each function to its PFN_ type lets the C compiler check that typedef against the
     prototype. */
  PFN_camwia_list_items listItems = camwia_list_items;
  PFN_camwia_download download = camwia_download;
  PFN_camwia_download_to_sink toSink = camwia_download_to_sink;
  PFN_camwia_download_to_stream toStream = camwia_download_to_stream;
  PFN_camwia_take_picture take = camwia_take_picture;
  IStream* stream = NULL;
  PFN_camwia_watch_events watch = camwia_watch_events;
  PFN_camwia_unwatch_events unwatch = camwia_unwatch_events;
  /* The pointers start null because the cleanup at the end runs even when the first call fails. */
  CamWiaItem* items = NULL;
  CamWiaItem* taken = NULL;
  CamWiaWatch* watching = NULL;
  uint32_t count = 0, step = CAMWIA_STEP_NONE, i;
  wchar_t path[MAX_PATH];
  HRESULT hr = watch(camera, Event, NULL, &watching, &step);
  if (SUCCEEDED(hr)) hr = take(camera, &taken, &step);
  if (SUCCEEDED(hr)) hr = listItems(camera, &items, &count, &step);
  for (i = 0; SUCCEEDED(hr) && i < count; ++i) {
    if ((items[i].type & CAMWIA_ITEM_FOLDER) || items[i].parent == CAMWIA_NO_PARENT) continue;
    /* The capacity passed for path counts wchar_t elements, not bytes. */
    hr = download(camera, items[i].fullName, L".", CAMWIA_DOWNLOAD_OVERWRITE, Progress, NULL, path,
                  MAX_PATH, &step);
    if (SUCCEEDED(hr)) hr = toSink(camera, items[i].fullName, Sink, Progress, NULL, &step);
    /* TRUE makes the stream free its memory on the last Release. A failure to create it skips this
       step and leaves hr alone. */
    if (SUCCEEDED(hr) && SUCCEEDED(CreateStreamOnHGlobal(NULL, TRUE, &stream))) {
      hr = toStream(camera, items[i].fullName, stream, NULL, NULL, &step);
      /* C has no member calls, so Release goes through lpVtbl with the stream passed explicitly;
         it runs whether or not the download succeeded. */
      stream->lpVtbl->Release(stream);
    }
    /* Either result costs only this item; left in hr, it would end the loop. */
    if (hr == CAMWIA_E_NO_ITEM || hr == CAMWIA_E_SIZE) hr = S_OK;
  }
  /* Reached on every path; CoTaskMemFree ignores null. */
  CoTaskMemFree(items);
  CoTaskMemFree(taken);
  unwatch(watching);
  return hr;
}

/* A prototype ahead of the external definition satisfies compilers that warn when one is missing. */
HRESULT camwia_header_c_use(void);
HRESULT camwia_header_c_use(void) {
  PFN_camwia_list_devices list = camwia_list_devices;
  PFN_camwia_open_device open = camwia_open_device;
  PFN_camwia_close_device close = camwia_close_device;
  CamWiaDevice* devices = NULL;
  uint32_t count = 0, step = CAMWIA_STEP_NONE;
  IWiaItemExtras* camera = NULL;
  HRESULT hr = list(CAMWIA_LIST_CAMERAS, &devices, &count, &step);
  if (SUCCEEDED(hr) && count > 0 && CAMWIA_DEVICE_TYPE(devices[0].type) == CAMWIA_TYPE_CAMERA)
    hr = open(devices[0].id, &camera, &step);
  if (SUCCEEDED(hr)) hr = camwia_header_c_pictures(camera);
  /* Tests the pointer rather than hr, since the picture calls can fail after a successful open. */
  if (camera) close(camera);
  return hr == CAMWIA_E_NO_CAMERA ? S_FALSE : hr;
}
