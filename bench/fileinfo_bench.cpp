// The file listing at 1, 100 and 10,000 files, each with a name, every fourth a movie,
// with a long response buffer that just fits the answer and with one of 1 MiB. The floor
// copies, for each file, its type tag, values and name into its file record and, for a
// movie, the same and its second text into its movie record, from where they lie in the
// answer.
#include "answers.h"
#include "bench_support.h"

namespace camsdk_bench {
namespace {

void CopyRecords(const uint8_t* data, const std::vector<FilePlan>& plan, FileInfoRecord* files,
                 MovieInfoRecord* movies) {
  for (size_t i = 0; i < plan.size(); ++i) {
    const FilePlan& p = plan[i];
    FileInfoRecord& file = files[i];
    std::memcpy(file.typeTag, data + p.tag.at, p.tag.size);
    std::memcpy(&file.value32, data + p.entryAt + 4, 4);
    std::memcpy(&file.value64, data + p.entryAt + 8, 8);
    std::memcpy(file.name, data + p.name.at, p.name.size);
    if (!p.movie) continue;
    MovieInfoRecord& movie = movies[i];
    std::memcpy(movie.typeTag, data + p.tag.at, 4);
    std::memcpy(&movie.value32, data + p.entryAt + 4, 4);
    std::memcpy(&movie.value64, data + p.entryAt + 8, 8);
    std::memcpy(movie.name, data + p.name.at, p.name.size);
    std::memcpy(movie.secondText, data + p.second.at, p.second.size);
  }
}

// The caller's records, zeroed.
struct Records {
  explicit Records(size_t n) : files(n), movies(n) {}
  bool operator==(const Records& other) const {
    return std::memcmp(files.data(), other.files.data(), files.size() * sizeof files[0]) == 0 &&
           std::memcmp(movies.data(), other.movies.data(), movies.size() * sizeof movies[0]) == 0;
  }
  std::vector<FileInfoRecord> files;
  std::vector<MovieInfoRecord> movies;
};

void ListingCase(PFN_nxl_GetMovieFileInfo list, uint32_t files, bool oneMiB) {
  auto answer = std::make_shared<FileAnswer>(FileListingAnswer(files));
  const uint32_t responseSize = oneMiB ? kOneMiB : FittingResponse(answer->readData);
  std::string name = files == 1 ? "1 file" : std::to_string(files) + " files";
  if (oneMiB) name += ", 1 MiB";
  RegisterCase(
      "GetMovieFileInfo", name,
      [answer, responseSize](benchmark::State& state) {
        BenchSession session(responseSize);
        session.device.AnswerWith(answer->readData);
        Records records(answer->files.size());
        for (auto _ : state) {
          session.ExchangeFloor(true, nullptr, 0);
          CopyRecords(session.s.longResponse + kResponseHeader, answer->files,
                      records.files.data(), records.movies.data());
          benchmark::ClobberMemory();
        }
      },
      [list, answer, responseSize](benchmark::State& state) {
        BenchSession session(responseSize);
        session.device.AnswerWith(answer->readData);
        Records records(answer->files.size());
        const auto capacity = static_cast<int32_t>(answer->files.size());
        int32_t count = 0;
        uint8_t* data = nullptr;
        uint32_t length = 0;
        // Both sides fill the same records with the same bytes.
        Records floor(answer->files.size());
        CopyRecords(answer->readData.data(), answer->files, floor.files.data(),
                    floor.movies.data());
        if (list(&session.s, 0, records.files.data(), capacity, &count, records.movies.data(),
                 &data, &length) != S_OK ||
            count != capacity || !(records == floor))
          state.SkipWithError("nxl_GetMovieFileInfo did not read the listing");
        for (auto _ : state) {
          benchmark::DoNotOptimize(list(&session.s, 0, records.files.data(), capacity, &count,
                                        records.movies.data(), &data, &length));
          benchmark::ClobberMemory();
        }
      });
}

}  // namespace

void RegisterFileInfoBenchmarks() {
  auto list = Load<PFN_nxl_GetMovieFileInfo>("NEXAL_GetMovieFileInfo", "nxl_GetMovieFileInfo");
  for (bool oneMiB : {false, true})
    for (uint32_t files : {1u, 100u, 10000u}) ListingCase(list, files, oneMiB);
}

}  // namespace camsdk_bench
