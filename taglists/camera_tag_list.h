// The two list reads, movie data group and configuration list, differ only in the
// operation: one exchange on the long pair, then the answer decoded into the caller's list.
#pragma once

#include "camsdk.h"
#include "core/operations.h"

namespace camsdk {

// Checks the arguments, runs `operation` and decodes its read data (bounded by the
// response buffer and by the escape's count) with ReadTagBlock. On any result but S_OK
// *list is as it was.
HRESULT ReadCameraTagList(CamSession* session, TagEntryList* list, const Operation& operation);

}  // namespace camsdk
