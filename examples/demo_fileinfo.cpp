// The movie file listing: the camera's files as a table, with the detail of its movies.
#include <cinttypes>
#include <cstring>

#include "demo_host.h"
#include "demo_text.h"

namespace camsdk_demo {

bool DemoFileInfo(DemoHost& host) {
  auto list = host.Load<PFN_nxl_GetMovieFileInfo>("NEXAL_GetMovieFileInfo", "nxl_GetMovieFileInfo");
  if (!list) return false;
  constexpr int32_t kCapacity = 16;
  // The command's one parameter (Params[0]). The SDK places it and gives it no meaning;
  // what a value asks for is the camera's. The demo, the examples and the bindings send
  // 0, the value every unused parameter of the command holds.
  constexpr uint32_t kRequest = 0;
  FileInfoRecord files[kCapacity], filesBefore[kCapacity];
  MovieInfoRecord movies[kCapacity], moviesBefore[kCapacity];
  std::memset(files, 0, sizeof files);
  std::memset(movies, 0, sizeof movies);
  std::memcpy(filesBefore, files, sizeof files);
  std::memcpy(moviesBefore, movies, sizeof movies);
  int32_t count = -1;
  uint8_t* data = nullptr;
  uint32_t length = 7;
  host.Before();
  const HRESULT hr = list(&host.session, kRequest, files, kCapacity, &count, movies, &data, &length);
  if (!host.Check("nxl_GetMovieFileInfo(request 0, capacity 16)", hr)) return false;
  if (hr != S_OK)  // *lengthOut is 0; nothing else changed
    return length == 0 && count == -1 && data == nullptr &&
           std::memcmp(files, filesBefore, sizeof files) == 0 &&
           std::memcmp(movies, moviesBefore, sizeof movies) == 0;

  std::printf("  %d files; the raw answer is %u bytes at longResponse + %d (the byte count "
              "includes the 30 header bytes)\n",
              count, length, static_cast<int>(data - host.session.longResponse));
  std::printf("    %-2s  %-4s  %-10s  %12s  %-16s  %s\n", "#", "type", "value32", "value64",
              "name", "movie: second text");
  for (int32_t i = 0; i < count && i < kCapacity; ++i) {
    const FileInfoRecord& f = files[i];
    const bool movie = std::strncmp(f.typeTag, "MOV", 3) == 0;
    std::printf("    %-2d  %-4s  0x%08X  %12" PRIu64 "  %-16s  %s\n", i, Printable(f.typeTag).c_str(),
                f.value32, f.value64, f.name[0] ? Printable(f.name).c_str() : "(no name)",
                movie ? Printable(movies[i].secondText).c_str() : "");
  }
  if (!host.Simulated()) return true;  // a real camera: nothing to read back
  std::printf("  camera: request value %u\n", camsim_file_request(host.camera));
  return count == static_cast<int32_t>(camsim_file_count(host.camera)) &&
         camsim_file_request(host.camera) == kRequest && data == host.session.longResponse + 30 &&
         length == host.session.lastResponseLength;
}

}  // namespace camsdk_demo
