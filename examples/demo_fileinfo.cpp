// The movie file listing: the camera's files as a table.
#include <cinttypes>
#include <cstring>

#include "demo_host.h"

namespace camsdk_demo {

bool DemoFileInfo(DemoHost& host) {
  auto list = host.Load<PFN_nxl_GetMovieFileInfo>("NEXAL_GetMovieFileInfo", "nxl_GetMovieFileInfo");
  if (!list) return false;
  constexpr int32_t kCapacity = 16;
  constexpr uint32_t kRequest = 1;
  FileInfoRecord files[kCapacity] = {};
  MovieInfoRecord movies[kCapacity] = {};
  int32_t count = 0;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  const HRESULT hr = list(&host.session, kRequest, files, kCapacity, &count, movies, &data, &length);
  host.Report("nxl_GetMovieFileInfo(request 1)", hr);
  if (hr != S_OK) return false;
  std::printf("  camera: request value %u; %d files, %u bytes answered\n",
              host.camera.state.fileInfoRequest, count, length);

  std::printf("  %-2s  %-4s  %-10s  %12s  %-16s  %s\n", "#", "type", "value32", "value64", "name",
              "movie detail");
  for (int32_t i = 0; i < count && i < kCapacity; ++i) {
    const FileInfoRecord& f = files[i];
    const bool movie = std::strncmp(f.typeTag, "MOV", 3) == 0;
    std::printf("  %-2d  %-4.4s  0x%08X  %12" PRIu64 "  %-16.128s  %.128s\n", i, f.typeTag,
                f.value32, f.value64, f.name[0] ? f.name : "(no name)",
                movie ? movies[i].secondText : "");
  }
  return count == static_cast<int32_t>(host.camera.state.files.size()) &&
         host.camera.state.fileInfoRequest == kRequest &&
         data == host.session.longResponse + 30 && length == host.session.lastResponseLength;
}

}  // namespace camsdk_demo
