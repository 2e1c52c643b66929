// nxl_GetCamDataGroupMovie: the movie data group, a tagged-entry list read on the long pair.
#include "core/export.h"
#include "taglists/camera_tag_list.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_GetCamDataGroupMovie(CamSession* session, TagEntryList* list) {
  return ReadCameraTagList(session, list, kGetCamDataGroupMovie);
}
