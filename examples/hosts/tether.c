/* Shutter to disk, in C: connect to a camera over PTP/IP (camptpip.h), take a picture
 * with the SDK's snap command, wait for the camera to announce the new object
 * (ObjectAdded), and download it into a directory with the standard operations
 * (camptp.h), which name the file safely and put it in place only when it is whole.
 *
 *   tether DIR                the simulated camera, served on 127.0.0.1 by this program
 *   tether DIR HOST[:PORT]    a camera of your own at that address (port 15740 unless
 *                             given)
 *
 * Prints the picture's path and size; exits 0 when a picture was downloaded. */
#include <stdio.h>
#include <string.h>

#include "camptp.h"
#include "camptpip.h"
#include "camsim_server.h"
#include "example_host.h"

/* Waits up to 10 s for ObjectAdded and gives its handle; other events are passed over. */
static int WaitForNewObject(CamPtpIp* transport, uint32_t* handle) {
  CamEvent event;
  int i;
  for (i = 0; i < 100; ++i) {
    const HRESULT hr = camptpip_read_event(transport, &event, 100);
    if (FAILED(hr)) {
      printf("camptpip_read_event -> %s (0x%08X)\n", CamPtpIpResultName(hr), (unsigned)hr);
      return 0;
    }
    if (hr == S_OK && event.code == CAMPTP_EVENT_OBJECT_ADDED && event.numParams >= 1) {
      *handle = event.params[0];
      return 1;
    }
  }
  printf("no new object within 10 s\n");
  return 0;
}

int main(int argc, char** argv) {
  PFN_nxl_SnapCommand snap = LOAD(SnapCommand);
  CamSim* simulated = NULL;
  CamSimServer* server = NULL;
  CamPtpIp* transport = NULL;
  ExampleSession s;
  char address[300], path[1024];
  CamPtpObjectInfo info;
  const uint16_t value = 0x0102; /* the demo's snap value; its meaning is the camera's */
  uint32_t handle = 0;
  int ok = 0;
  HRESULT hr;
  if (!snap) return 1;
  if (argc < 2) {
    printf("usage: tether DIR [HOST[:PORT]]\n");
    return 2;
  }

  if (argc > 2) {
    snprintf(address, sizeof address, "%s", argv[2]);
  } else {
    simulated = camsim_create();
    server = simulated ? camsim_listen(simulated, "127.0.0.1", 0) : NULL;
    if (!server) {
      printf("cannot serve the simulated camera on 127.0.0.1\n");
      camsim_destroy(simulated);
      return 1;
    }
    snprintf(address, sizeof address, "127.0.0.1:%u", camsim_server_port(server));
  }

  hr = camptpip_connect(address, 0, &transport);
  printf("camptpip_connect(%s) -> %s (0x%08X)\n", address, CamPtpIpResultName(hr), (unsigned)hr);
  if (hr == S_OK && OpenDeviceSession(&s, camptpip_device(transport))) {
    /* The shutter: the camera announces what it captured with ObjectAdded. */
    if (Report("nxl_SnapCommand", snap(&s.session, &value)) &&
        WaitForNewObject(transport, &handle)) {
      hr = camptp_download_to_directory(&s.session, handle, argv[1], 0, 0, NULL, NULL, path,
                                        sizeof path);
      printf("camptp_download_to_directory(0x%08X) -> %s (0x%08X)\n", (unsigned)handle,
             CamPtpIpResultName(hr), (unsigned)hr);
      if (hr == S_OK && camptp_get_object_info(&s.session, handle, &info) == S_OK) {
        printf("%s: %u bytes\n", path, (unsigned)info.compressedSize);
        ok = 1;
      }
    }
    CloseExampleSession(&s);
  }

  camptpip_close(transport);
  camsim_server_stop(server);
  camsim_destroy(simulated);
  printf("tether: %s\n", ok ? "a picture downloaded" : "FAILED");
  return ok ? 0 : 1;
}
