/*
 * Gates each command on this session's open flag, then hands it to the camera that the sessions
 * share.
 */
#include "sim/camera/ptp_session.h"

namespace camsim {

uint16_t PtpSession::Answer(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData,
                            std::optional<Contents>* contents) {
  responseParams_.clear();
  if (contents) contents->reset();
  switch (command.opCode) {
    case kOpenSession:
      if (open_) return kSessionAlreadyOpen;
      if (command.numParams < 1 || command.params[0] == 0) return kInvalidParameter;
      open_ = true;
      return kOk;
    case kCloseSession:
      if (!open_) return kSessionNotOpen;
      open_ = false;
      return kOk;
    case kGetDeviceInfo:
      break;
    default:
      if (!open_) return kSessionNotOpen;
  }
  // Copied right after the exchange: the next one, from whichever host, clears the camera's list,
  // while this session's copy lasts until its own next command.
  const uint16_t code = camera.Respond(command, readData, contents);
  responseParams_ = camera.responseParams;
  return code;
}

}  // namespace camsim
