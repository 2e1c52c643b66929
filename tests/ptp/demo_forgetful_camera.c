/* demo_forgetful_camera: the simulated camera's responder on 127.0.0.1, any free port,
 * whose captures add three objects each and which deletes each capture's third object
 * as soon as it has announced it (through its own in-process device, on the thread that
 * reads its events): a tethering host finds that object unknown when it comes to fetch
 * it. It prints its port as camsim-server does and serves until it is killed. */
#include <stdint.h>
#include <stdio.h>

#include "camptp.h"
#include "camsim_server.h"

int main(void) {
  CamSim* camera = camsim_create();
  CamSimServer* server = camera ? camsim_listen(camera, "127.0.0.1", 0) : NULL;
  if (!server) {
    fprintf(stderr, "demo_forgetful_camera: cannot listen\n");
    camsim_destroy(camera);
    return 1;
  }
  camsim_capture_behaviour(camera, CAMSIM_CAPTURE_OBJECTS, 3);
  static uint8_t shortCommand[CAM_SHORT_COMMAND_MIN_SIZE], shortResponse[CAM_SHORT_RESPONSE_MIN_SIZE],
      longCommand[CAM_LONG_COMMAND_MIN_SIZE], longResponse[4096];
  CamSession session;
  CamSessionInit(&session, camsim_device(camera), shortCommand, sizeof shortCommand, shortResponse,
                 sizeof shortResponse, longCommand, sizeof longCommand, longResponse, sizeof longResponse);
  printf("demo_forgetful_camera: listening on 127.0.0.1:%u\n", camsim_server_port(server));
  fflush(stdout);
  for (uint32_t added = 0;;) {
    CamEvent event;
    if (camsim_read_event(camera, &event, 1000) != S_OK || event.code != CAMPTP_EVENT_OBJECT_ADDED) continue;
    if (++added % 3 == 0 && camptp_delete_object(&session, event.params[0]) != S_OK)
      fprintf(stderr, "demo_forgetful_camera: cannot delete object %u\n", (unsigned)event.params[0]);
  }
}
