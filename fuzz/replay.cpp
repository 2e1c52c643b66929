// camsdk_replay <record file> <corpus directory>...: runs every input of the fuzz corpora
// (<corpus directory>/<target>/<input>) through its target against the built libraries
// (their test builds, loaded as a host loads them), checking the same promises as the
// fuzz targets, and writes down what each call did: its result, the caller's records,
// the returned lists, the bytes sent and the session's bookkeeping. Built natively and
// for Windows from this one source, so that the two platforms' record files can be
// compared byte for byte (scripts/robustness.sh).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzzed_camera.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: camsdk_replay <record file> <corpus directory>...\n");
    return 2;
  }
  std::FILE* records = std::fopen(argv[1], "wb");  // binary: the same bytes on every platform
  if (!records) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 2;
  }
  std::map<std::string, int> replayed, skipped;
  for (int a = 2; a < argc; ++a) {
    std::vector<fs::path> targets;
    for (const auto& entry : fs::directory_iterator(argv[a]))
      if (entry.is_directory()) targets.push_back(entry.path());
    std::sort(targets.begin(), targets.end());
    for (const fs::path& directory : targets) {
      const std::string target = directory.filename().string();
      const auto& known = camsdk_fuzz::Targets();
      const auto found = std::find_if(known.begin(), known.end(),
                                      [&](const auto& t) { return target == t.name; });
      std::vector<fs::path> inputs;
      for (const auto& entry : fs::directory_iterator(directory))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      std::sort(inputs.begin(), inputs.end());
      if (found == known.end()) {  // a corpus of a target without a replay entry
        skipped[target] = static_cast<int>(inputs.size());
        continue;
      }
      for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
        camsdk_fuzz::Record out(true);
        found->run(data.data(), data.size(), out);
        const std::string name = target + "/" + input.filename().string();
        std::fprintf(records, "== %s\n%s", name.c_str(), out.text().c_str());
        ++replayed[target];
      }
    }
  }
  std::fclose(records);
  for (const auto& [target, n] : replayed) std::printf("replayed %5d inputs of %s\n", n, target.c_str());
  for (const auto& [target, n] : skipped)
    std::printf("skipped  %5d inputs of %s: no replay entry\n", n, target.c_str());
  return replayed.empty() ? 1 : 0;
}
