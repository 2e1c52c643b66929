/* Shutter to disk, in C: connect to a camera over PTP/IP (camptpip.h), take a picture
 * with the SDK's snap command, and download every object the camera announces for it
 * (ObjectAdded), each once, into a directory with the standard operations (camptp.h),
 * which name each file safely and put it in place only when it is whole. camptp's tether
 * tracker takes the camera's events straight from the transport's event thread and hands
 * out the objects to fetch: several per picture, none twice, one deadline for the whole
 * picture.
 *
 *   tether DIR                the simulated camera, served on 127.0.0.1 by this program
 *   tether DIR HOST[:PORT]    a camera of your own at that address (port 15740 unless
 *                             given)
 *
 * Prints each picture's path and size; exits 0 when a picture was downloaded. */
#include <stdio.h>
#include <string.h>

#include "camptp.h"
#include "camptpip.h"
#include "example_host.h"

/* Downloads every object the tracker hands out until the picture is complete (its
 * CaptureComplete, or 10 s after the snap); how many arrived. */
static int DownloadPicture(ExampleSession* s, CamPtpTether* tether, const char* directory) {
  char path[1024];
  CamPtpObjectInfo info;
  uint32_t handle = 0;
  int downloaded = 0;
  HRESULT hr;
  while ((hr = camptp_tether_next(tether, &handle)) == S_OK) {
    hr = camptp_download_to_directory(&s->session, handle, directory, 0, 0, NULL, NULL, path,
                                      sizeof path);
    printf("camptp_download_to_directory(0x%08X) -> %s (0x%08X)\n", (unsigned)handle,
           CamPtpResultName(hr), (unsigned)hr);
    if (hr == S_OK && camptp_get_object_info(&s->session, handle, &info) == S_OK) {
      printf("%s: %u bytes\n", path, (unsigned)info.compressedSize);
      ++downloaded;
    }
  }
  if (hr == CAMPTP_E_NO_PICTURE) printf("no new object within 10 s\n");
  return downloaded;
}

int main(int argc, char** argv) {
  PFN_nxl_SnapCommand snap = LOAD(SnapCommand);
  CamSim* simulated = NULL;
  CamSimServer* server = NULL;
  CamPtpIp* transport = NULL;
  CamPtpTether* tether = NULL;
  ExampleSession s;
  char address[300];
  const uint16_t value = 0x0102; /* the demo's snap value; its meaning is the camera's */
  int ok = 0;
  HRESULT hr;
  if (!snap || camptp_tether_create(&tether) != S_OK) return 1;
  if (argc < 2) {
    printf("usage: tether DIR [HOST[:PORT]]\n");
    return 2;
  }

  if (argc > 2) {
    snprintf(address, sizeof address, "%s", argv[2]);
  } else {
    if (!ServeSimulatedCamera(&simulated, &server, address, sizeof address)) {
      camptp_tether_destroy(tether);
      return 1;
    }
  }

  hr = camptpip_connect(address, 0, &transport);
  printf("camptpip_connect(%s) -> %s (0x%08X)\n", address, CamPtpIpResultName(hr), (unsigned)hr);
  if (hr == S_OK && OpenDeviceSession(&s, camptpip_device(transport))) {
    /* The camera's events go straight to the tracker, on the transport's thread. */
    hr = camptpip_set_event_callback(transport, camptp_tether_post, tether);
    if (hr != S_OK) {
      printf("camptpip_set_event_callback -> %s (0x%08X)\n", CamPtpIpResultName(hr), (unsigned)hr);
    } else {
      /* The shutter: expected before it is pressed, so that none of its events goes by. */
      camptp_tether_expect(tether, 10000);
      if (Report("nxl_SnapCommand", snap(&s.session, &value)))
        ok = DownloadPicture(&s, tether, argv[1]) > 0;
    }
    CloseExampleSession(&s);
  }

  camptpip_close(transport); /* stops the event thread: no post after this */
  camptp_tether_destroy(tether);
  camsim_server_stop(server);
  camsim_destroy(simulated);
  printf("tether: %s\n", ok ? "a picture downloaded" : "FAILED");
  return ok ? 0 : 1;
}
