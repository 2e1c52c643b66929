/* A camera over PTP/IP, in C: the transport (camptpip.h) connects to the camera, its
 * device goes in the session, the SDK's libraries drive the camera through it as through
 * any other device, the camera's events are read from the transport's queue, and the
 * transport is closed.
 *
 *   ptpip_camera              the simulated camera, served on 127.0.0.1 by this program
 *                             (camsim_server.h), sending an event before each answer
 *   ptpip_camera HOST[:PORT]  a camera of your own at that address (port 15740 unless
 *                             given) */
#include <string.h>

#include "camptpip.h"
#include "example_host.h"

int main(int argc, char** argv) {
  PFN_nxl_SnapCommand snap = LOAD(SnapCommand);
  CamSim* simulated = NULL;
  CamSimServer* server = NULL;
  CamPtpIp* transport = NULL;
  CamPtpIpEvent event;
  ExampleSession s;
  char address[300];
  const uint16_t value = 0x0102; /* the demo's snap value; its meaning is the camera's */
  int ok = 0;
  HRESULT hr;
  if (!snap) return 1;

  if (argc > 1) {
    snprintf(address, sizeof address, "%s", argv[1]);
  } else {
    if (!ServeSimulatedCamera(&simulated, &server, address, sizeof address)) return 1;
    camsim_fault_network(simulated, CAMSIM_NET_EVENTS); /* not a fault: an event per answer */
  }

  /* Connect: both connections, both Inits and OpenSession. */
  hr = camptpip_connect(address, 0, &transport);
  printf("camptpip_connect(%s) -> %s (0x%08X)\n", address, CamPtpIpResultName(hr), (unsigned)hr);
  if (hr == S_OK && OpenDeviceSession(&s, camptpip_device(transport))) {
    /* Call: any of the SDK's functions, through the transport's device. */
    ok = Report("nxl_SnapCommand", snap(&s.session, &value));

    /* Read events: the camera's, queued by the transport while it waited for answers. */
    hr = camptpip_read_event(transport, &event, 1000);
    if (hr == S_OK)
      printf("event 0x%04X, transaction %u, %u parameter(s)\n", event.code,
             event.transactionId, event.numParams);
    else
      printf("camptpip_read_event -> %s (0x%08X)\n", CamPtpIpResultName(hr), (unsigned)hr);
    ok = ok && (hr == S_OK || (hr == S_FALSE && !simulated));
    CloseExampleSession(&s);
  }

  /* Close: CloseSession, then both connections. */
  camptpip_close(transport);
  camsim_server_stop(server);
  camsim_destroy(simulated);
  printf("ptpip_camera: %s\n", ok ? "every call as documented" : "FAILED");
  return ok ? 0 : 1;
}
