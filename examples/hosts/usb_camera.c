/* A camera on USB, in C (Linux, over libusb): the transport (camusb.h) lists the
 * cameras plugged in and opens one, its device goes in the session, the SDK's libraries
 * drive the camera through it, the camera's events are read from the transport's queue,
 * and the transport is closed. The host needs access to the camera's node in
 * /dev/bus/usb.
 *
 *   usb_camera            the first camera listed
 *   usb_camera SERIAL     the camera with that serial string
 * Exit status: 0 when every call went through, 1 when one failed, 2 when no camera
 * could be opened. */
#include "camusb.h"
#include "example_host.h"

int main(int argc, char** argv) {
  PFN_nxl_SnapCommand snap = LOAD(SnapCommand);
  CamUsbDevice* devices = NULL;
  CamUsb* transport = NULL;
  CamEvent event;
  ExampleSession s;
  uint32_t count = 0, i;
  const uint16_t value = 0x0102; /* the demo's snap value; its meaning is the camera's */
  int ok = 0;
  HRESULT hr;
  if (!snap) return 1;

  /* Find: the cameras plugged in, with the bus, address and serial that open them. */
  hr = camusb_list_devices(&devices, &count);
  if (SUCCEEDED(hr)) {
    for (i = 0; i < count; ++i)
      printf("camera %u:%u %04X:%04X %s %s\n", devices[i].bus, devices[i].address,
             devices[i].vendorId, devices[i].productId, devices[i].product, devices[i].serial);
    camusb_free_devices(devices);
  } else {
    printf("camusb_list_devices -> %s (0x%08X)\n", CamUsbResultName(hr), (unsigned)hr);
  }

  /* Connect: claim the still-image interface and open a PTP session. */
  hr = camusb_open(0, 0, argc > 1 ? argv[1] : NULL, 0, &transport);
  printf("camusb_open -> %s (0x%08X)\n", CamUsbResultName(hr), (unsigned)hr);
  if (hr != S_OK) return 2;

  if (OpenDeviceSession(&s, camusb_device(transport))) {
    /* Call: any of the SDK's functions, through the transport's device. */
    ok = Report("nxl_SnapCommand", snap(&s.session, &value));

    /* Read events: the camera's, queued by the transport (S_FALSE: none came). */
    hr = camusb_read_event(transport, &event, 100);
    if (hr == S_OK)
      printf("event 0x%04X, transaction %u, %u parameter(s)\n", event.code,
             event.transactionId, event.numParams);
    else
      printf("camusb_read_event -> %s (0x%08X)\n", CamUsbResultName(hr), (unsigned)hr);
    ok = ok && (hr == S_OK || hr == S_FALSE);
    CloseExampleSession(&s);
  }

  /* Close: CloseSession, then the interface and the device. */
  camusb_close(transport);
  printf("usb_camera: %s\n", ok ? "every call as documented" : "FAILED");
  return ok ? 0 : 1;
}
