// The file listing: the camera's file table as a FileInfoBlock. Header (8 filler bytes,
// the entry count, 4 filler bytes), the table of entry offsets, the 32-byte entries, and
// then the texts, each with its NUL.
#include <string>

#include "sim/camera/handlers.h"
#include "sim/le.h"

namespace camsim {
namespace {

constexpr uint8_t kFiller = 0xEE;  // bytes of the header a reader has no use for
constexpr uint64_t kHeader = 16;
constexpr uint64_t kOffsetSize = 8;
constexpr uint64_t kEntry = 32;

std::vector<uint8_t> EncodeFileTable(const std::vector<SimFile>& files) {
  const uint64_t k = files.size();
  const uint64_t entriesAt = kHeader + kOffsetSize * k;
  std::vector<uint8_t> block(8, kFiller), texts;
  PutLe(block, k, 4);
  block.insert(block.end(), 4, kFiller);
  for (uint64_t i = 0; i < k; ++i) PutLe(block, entriesAt + kEntry * i, 8);

  const uint64_t textsAt = entriesAt + kEntry * k;
  auto addText = [&](const std::string& text) {
    const uint64_t at = textsAt + texts.size();
    texts.insert(texts.end(), text.begin(), text.end());
    texts.push_back(0);
    return at;
  };
  for (const SimFile& file : files) {
    for (size_t i = 0; i < 4; ++i)
      block.push_back(i < file.typeTag.size() ? static_cast<uint8_t>(file.typeTag[i]) : 0);
    PutLe(block, file.value32, 4);
    PutLe(block, file.value64, 8);
    PutLe(block, file.name.empty() ? 0 : addText(file.name), 8);
    PutLe(block, addText(file.secondText), 8);
  }
  block.insert(block.end(), texts.begin(), texts.end());
  return block;
}

}  // namespace

std::vector<SimFile> DefaultFiles() {
  std::vector<SimFile> files = {
      {"JPG", 0x00010001, 8'421'376, "CAM_0001.JPG", "6000x4000", 0, {}},
      {"MOV", 0x00010002, 412'090'368, "CAM_0002.MOV", "3840x2160 25p 00:01:12", 0, {}},
      {"RAW", 0x00010003, 25'165'824, "CAM_0003.RAW", "6000x4000 14-bit", 0, {}},
      {"JPG", 0x00010004, 7'340'032, "", "6000x4000", 0, {}},
      {"MOV", 0x00010005, 96'468'992, "CAM_0005.MOV", "1920x1080 50p 00:00:31", 0, {}},
  };
  // As objects: handles from 1, taken a day apart.
  for (uint32_t i = 0; i < files.size(); ++i) {
    files[i].handle = i + 1;
    files[i].captureDate = "202401" + std::to_string(10 + i) + "T101500";
  }
  return files;
}

// The listing is a read with one parameter, the host's request value, which the camera
// keeps.
uint16_t ListFiles(SimCamera& camera, const Command& command, std::vector<uint8_t>& readData) {
  if (command.numParams != 1 || !command.data.empty()) return kGeneralError;
  camera.state.fileInfoRequest = command.params[0];
  ++camera.state.fileListings;
  readData = EncodeFileTable(camera.state.files);
  return kOk;
}

}  // namespace camsim
