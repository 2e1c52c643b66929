// nxl_GetCamDataGroupMovie: the movie data group, a tagged-entry list read on the long pair.
#include "taglists/camera_tag_list.h"
#include "core/export.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_GetCamDataGroupMovie(CamSession* session, TagEntryList* list) {
  return ReadCameraTagList(session, list, kGetCamDataGroupMovie);
}
