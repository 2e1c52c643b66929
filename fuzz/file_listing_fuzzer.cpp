// nxl_GetMovieFileInfo against any answer: the listing either fills records that hold
// only what the camera sent (texts NUL-terminated within their fields) and reports no
// more bytes than the buffer holds, or fails with every record, *countOut and *dataOut
// byte-identical to before and *lengthOut 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzzed_camera.h"

using namespace camsdk_fuzz;

CAMSDK_FUZZ_TARGET(file_listing_fuzzer) {
  // Control bytes: the camera's, then request (4), capacity (4: -2 to 12), movies (1),
  // the records' earlier contents (1).
  FuzzInput in(data, size);
  FuzzedCamera camera(in);
  const uint32_t request = in.U32();
  const int32_t capacity = static_cast<int32_t>(in.InRange(-2, 12));
  const bool withMovies = in.Bool();
  const uint8_t fill = in.Byte();
  camera.TakeResponse(in);

  // Arrays of exactly `capacity` records, so a write past them is caught.
  const size_t records = static_cast<size_t>(std::max(capacity, 0));
  std::unique_ptr<FileInfoRecord[]> files(new FileInfoRecord[records]);
  std::unique_ptr<MovieInfoRecord[]> movies(withMovies ? new MovieInfoRecord[records] : nullptr);
  std::memset(files.get(), fill, records * sizeof(FileInfoRecord));
  if (movies) std::memset(movies.get(), fill, records * sizeof(MovieInfoRecord));
  const std::vector<FileInfoRecord> filesBefore(files.get(), files.get() + records);
  const std::vector<MovieInfoRecord> moviesBefore(movies.get(), movies.get() + (movies ? records : 0));

  int32_t count = -7;
  uint8_t* raw = reinterpret_cast<uint8_t*>(&count);
  uint32_t length = 0xFFFFFFFF;
  camera.ArmAllocator();
  const HRESULT hr = CAMSDK_FUZZ_CALL(GetMovieFileInfo)(
      &camera.session, request, files.get(), capacity, &count, movies.get(), &raw, &length);
  out.Value("hr", static_cast<uint32_t>(hr));
  out.Value("countOut", static_cast<uint32_t>(count));
  out.Value("lengthOut", length);
  out.Value("dataOut", raw == reinterpret_cast<uint8_t*>(&count) ? 0 : static_cast<uint64_t>(raw - camera.session.longResponse));
  out.Bytes("files", files.get(), records * sizeof(FileInfoRecord));
  if (movies) out.Bytes("movies", movies.get(), records * sizeof(MovieInfoRecord));
  camera.RecordExchange(out);
  FUZZ_CHECK(camsdk_test_alloc_calls() == 0);

  if (hr != S_OK) {
    FUZZ_CHECK(length == 0);
    FUZZ_CHECK(count == -7);
    FUZZ_CHECK(raw == reinterpret_cast<uint8_t*>(&count));
    FUZZ_CHECK(Same(filesBefore.data(), files.get(), records * sizeof(FileInfoRecord)));
    if (movies)
      FUZZ_CHECK(Same(moviesBefore.data(), movies.get(), records * sizeof(MovieInfoRecord)));
    return;
  }
  FUZZ_CHECK(raw == camera.session.longResponse + 30);
  FUZZ_CHECK(length == std::min(camera.session.lastResponseLength, camera.session.longResponseSize));
  const size_t filled = static_cast<size_t>(std::max(0, std::min(count, capacity)));
  for (size_t i = 0; i < filled; ++i) {
    FUZZ_CHECK(std::memchr(files[i].typeTag, 0, sizeof files[i].typeTag) != nullptr);
    const bool movie = std::memcmp(files[i].typeTag, "MOV", 3) == 0;
    if (movie && movies) FUZZ_CHECK(std::memchr(movies[i].name, 0, sizeof movies[i].name) != nullptr);
    if (!movie && movies)
      FUZZ_CHECK(std::memcmp(&moviesBefore[i], &movies[i], sizeof(MovieInfoRecord)) == 0);
  }
  for (size_t i = filled; i < records; ++i)
    FUZZ_CHECK(std::memcmp(&filesBefore[i], &files[i], sizeof(FileInfoRecord)) == 0);
}
