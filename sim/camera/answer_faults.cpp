// Spoilt answers: read data cut short, or a checksum byte that does not match.
#include <algorithm>
#include <iterator>

#include "sim/camera/sim_camera.h"

namespace camsim {
namespace {

// The reads whose answers end in their checksum byte: the group 1 block (at L + 1) and
// the tag blocks (at 4 + len). The file listing carries none.
constexpr uint16_t kChecksummed[] = {0x9012, 0x9033, 0x9035};

}  // namespace

void SpoilAnswer(AnswerFault fault, uint16_t opCode, std::vector<uint8_t>& readData) {
  if (readData.empty()) return;
  switch (fault) {
    case AnswerFault::kWhole:
      break;
    case AnswerFault::kCut:
      readData.resize(readData.size() / 2);
      break;
    case AnswerFault::kBadChecksum:
      if (std::find(std::begin(kChecksummed), std::end(kChecksummed), opCode) !=
          std::end(kChecksummed))
        ++readData.back();
      break;
  }
}

}  // namespace camsim
