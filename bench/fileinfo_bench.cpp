// The file listing at 1, 100 and 10,000 files, each with a name, every fourth a movie,
// with a long response buffer that just fits the answer and with one of 1 MiB. The
// physical floor copies, for each file, its type tag, values and name into its file
// record and, for a movie, the same and its second text into its movie record, from
// where they begin in the answer, finding the NUL that ends each text.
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

void ListingCase(PFN_nxl_GetMovieFileInfo sdk, PFN_nxl_GetMovieFileInfo naive, uint32_t files,
                 bool oneMiB) {
  auto answer = std::make_shared<FileAnswer>(FileListingAnswer(files));
  const uint32_t responseSize = oneMiB ? kOneMiB : FittingResponse(answer->readData);
  std::string name = files == 1 ? "1 file" : std::to_string(files) + " files";
  if (oneMiB) name += ", 1 MiB";
  const auto physical = LoadFloor<PFN_floor_file_listing>("floor_physical_file_listing");
  const auto call = [](PFN_nxl_GetMovieFileInfo f) {
    return [f](ListingFixture& x) {
      return f(&x.b.s, 0, x.files.data(), static_cast<int32_t>(x.files.size()), &x.count,
               x.movies.data(), &x.data, &x.length);
    };
  };
  AddCase(
      "GetMovieFileInfo/" + name,
      [answer, responseSize] { return std::make_unique<ListingFixture>(*answer, responseSize); },
      call(sdk), call(naive),
      [physical, answer](ListingFixture& x) {
        physical(&x.b.s, 0, answer->files.data(), static_cast<uint32_t>(answer->files.size()),
                 x.files.data(), x.movies.data());
      },
      [](ListingFixture&) {},
      [](ListingFixture& x) {
        const auto dataAt = static_cast<uint32_t>(x.data - x.b.s.longResponse);
        return x.b.Bytes() + x.Records() + BytesOf(&x.count) + BytesOf(&dataAt) +
               BytesOf(&x.length);
      },
      [](ListingFixture& x) { return x.b.Bytes() + x.Records(); });
}

}  // namespace

void AddFileInfoCases() {
  const auto sdk = Load<PFN_nxl_GetMovieFileInfo>("NEXAL_GetMovieFileInfo", "nxl_GetMovieFileInfo");
  const auto naive = LoadFloor<PFN_nxl_GetMovieFileInfo>("floor_naive_GetMovieFileInfo");
  for (bool oneMiB : {false, true})
    for (uint32_t files : {1u, 100u, 10000u}) ListingCase(sdk, naive, files, oneMiB);
}

}  // namespace camsdk_bench
