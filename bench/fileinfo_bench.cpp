// The file listing at 1, 100, 10,000 and 100,000 files, each with a name, every fourth a
// movie, with a long response buffer that just fits the answer and (but for 100,000
// files, which 1 MiB does not hold) with one of 1 MiB. The physical floor finds each
// entry through the offset table, its type tag's NUL, whether it has a name and whether
// it is a "MOV", each text's NUL, and fills the records and the outputs.
#include "answers.h"
#include "bench_support.h"

namespace camsdk_bench {
namespace {

// The caller's records, zeroed, and the outputs.
struct ListingFixture {
  ListingFixture(const FileAnswer& answer, uint32_t responseSize)
      : b(responseSize), files(answer.files.size()), movies(answer.files.size()) {
    b.device.AnswerWith(answer.readData);
  }
  std::string Records() const {
    return BytesOf(files.data(), files.size()) + BytesOf(movies.data(), movies.size());
  }
  BenchSession b;
  std::vector<FileInfoRecord> files;
  std::vector<MovieInfoRecord> movies;
  int32_t count = 0;
  uint8_t* data = nullptr;
  uint32_t length = 0;
};

void ListingCase(uint32_t files, bool oneMiB) {
  auto answer = std::make_shared<FileAnswer>(FileListingAnswer(files));
  const uint32_t responseSize = oneMiB ? kOneMiB : FittingResponse(answer->readData);
  std::string name = files == 1 ? "1 file" : std::to_string(files) + " files";
  if (oneMiB) name += ", 1 MiB";
  const auto call = [](PFN_nxl_GetMovieFileInfo f) {
    return [f](ListingFixture& x) {
      return f(&x.b.s, 0, x.files.data(), static_cast<int32_t>(x.files.size()), &x.count,
               x.movies.data(), &x.data, &x.length);
    };
  };
  const auto bytes = [](ListingFixture& x) {
    const auto dataAt = static_cast<uint32_t>(x.data - x.b.s.longResponse);
    return x.b.Bytes() + x.Records() + BytesOf(&x.count) + BytesOf(&dataAt) + BytesOf(&x.length);
  };
  // 1.3x at scale (10,000 files and more), 2x for the short cases.
  const Goal goal = {files >= 10000 ? 1.3 : 2.0};
  AddCase(
      "GetMovieFileInfo/" + name, goal,
      [answer, responseSize] { return std::make_unique<ListingFixture>(*answer, responseSize); },
      call(Load<PFN_nxl_GetMovieFileInfo>("NEXAL_GetMovieFileInfo", "nxl_GetMovieFileInfo")),
      call(LoadFloor<PFN_nxl_GetMovieFileInfo>("floor_naive_GetMovieFileInfo")),
      call(LoadFloor<PFN_nxl_GetMovieFileInfo>("floor_physical_GetMovieFileInfo")),
      [](ListingFixture&) {}, bytes, bytes);
}

}  // namespace

void AddFileInfoCases() {
  for (bool oneMiB : {false, true})
    for (uint32_t files : {1u, 100u, 10000u, 100000u})
      if (!(oneMiB && files == 100000)) ListingCase(files, oneMiB);
}

}  // namespace camsdk_bench
