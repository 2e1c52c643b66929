// SHA-256 (FIPS 180-4), for the demo to print what it downloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace camsdk_demo {

class Sha256 {
 public:
  Sha256();
  void Add(const uint8_t* bytes, size_t size);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string Hex();

 private:
  void Block(const uint8_t* block);
  uint32_t h_[8];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t total_ = 0;
};

// The SHA-256 of a file's bytes, or "" when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace camsdk_demo
