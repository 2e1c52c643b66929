/*
 * Checks the arguments, runs the exchange and decodes the answer in that order, so a failed
 * exchange never touches the caller's list.
 */
#include "taglists/camera_tag_list.h"

#include "core/exchange.h"
#include "taglists/tag_block.h"

namespace camsdk {

HRESULT ReadCameraTagList(CamSession* session, TagEntryList* list, const Operation& operation) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, list);
    Require(ExchangeVendorCommand(s, operation));
    return ReadTagBlock(ReadData(s, operation.pair, ReadBound::kBufferAndCount), *list);
  });
}

}  // namespace camsdk
