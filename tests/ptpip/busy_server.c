/* busy_server: the simulated camera's responder on 127.0.0.1, any free port, with a
 * camera that refuses every vendor command as Device Busy (0x2019). It prints its port
 * as camsim-server does and serves until it is killed: the demo's exit status over a
 * real device is judged against it. */
#include <stdio.h>
#include <unistd.h>

#include "camsim_server.h"

int main(void) {
  CamSim* camera = camsim_create();
  CamSimServer* server = camera ? camsim_listen(camera, "127.0.0.1", 0) : NULL;
  if (!server) {
    fprintf(stderr, "busy_server: cannot listen\n");
    camsim_destroy(camera);
    return 1;
  }
  camsim_fault_response_code(camera, 0x2019);
  printf("busy_server: listening on 127.0.0.1 port %u\n", camsim_server_port(server));
  fflush(stdout);
  for (;;) pause();
}
