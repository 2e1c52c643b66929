// Tagged-entry lists on the camera's side: the entries it holds, the block it answers a
// list read with, and the check of a focus block it is sent. Its own encoder and decoder.
//
//   answer:      len(4) | n(4) | n entries | values | checksum of bytes 0 .. 3+len at 4+len
//   focus block: T-4(4) | n(4) | n entries | values | 0(4) | checksum of bytes 0 .. T-2
//   entry:       tag(2) type(2) count(4) value, or its offset when above 4 bytes
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace camsim {

struct SimTagEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // count x element size bytes, little-endian
  bool operator==(const SimTagEntry&) const = default;
};
using SimTagList = std::vector<SimTagEntry>;

// What a freshly started camera holds.
SimTagList DefaultMovieGroup();
SimTagList DefaultConfigList();

// The read data answering a list read. Values of more than 4 bytes follow the table in
// list order.
std::vector<uint8_t> EncodeTagAnswer(const SimTagList& list);

// The entries of a focus block, or nullopt when the block is bad: its length field is not
// T - 4, its checksum is wrong, the table or a value does not fit, the four bytes before
// the checksum are not zero, or a type is above 12.
std::optional<SimTagList> DecodeFocusBlock(const std::vector<uint8_t>& block);

}  // namespace camsim
