// nxl_ConfigAPI: the camera's configuration list, a tagged-entry list read on the long pair.
#include "core/export.h"
#include "taglists/camera_tag_list.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_ConfigAPI(CamSession* session, TagEntryList* list) {
  return ReadCameraTagList(session, list, kConfigAPI);
}
