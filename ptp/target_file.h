// The file a download into a directory writes: nameless (or under a temporary name)
// until every byte arrived, then named atomically; removed when it was not named.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "camsdk.h"
#include "ptp/download.h"

namespace camptp {

class TargetFile final : public Sink {
 public:
  // Opens `directory` (UTF-8) and starts the file in it; raises the cause when it cannot
  // (CAMPTP_E_PATH_NOT_FOUND, CAMPTP_E_NOT_A_DIRECTORY, CAMPTP_E_ACCESS_DENIED, ...).
  explicit TargetFile(const std::string& directory);
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Reserves room for `size` bytes where the file system can, so that a full disk (or a
  // file size limit) shows before the camera sends anything; raises that cause. Where the
  // file system cannot reserve, nothing happens.
  void Reserve(uint64_t size);

  // Appends the bytes; raises the cause when they cannot be written.
  bool Take(const uint8_t* bytes, uint32_t size) override;

  // Whether the directory holds an entry `name`.
  bool Exists(const std::string& name) const;

  // Flushes the file to the disk and gives it the name `name`, replacing a file of that
  // name only when `replace`: S_OK, CAMPTP_E_FILE_EXISTS or the cause.
  HRESULT Place(const std::string& name, bool replace);

  // The directory's path with the separator of the platform and `name`.
  std::string PathOf(const std::string& name) const;

 private:
  struct Platform;
  std::unique_ptr<Platform> platform_;
};

// Removes the temporary files of processes that no longer run from `directory`: those
// named ".camptp-<pid>-<n>.part" whose process is gone and which have not changed for
// kStaleSeconds. Best effort: what cannot be read or removed is left.
void RemoveDeadTemporaries(const std::string& directory);
inline constexpr int64_t kStaleSeconds = 60;

// The temporary name ".camptp-<pid>-<n>.part", and the process ID of one (0 when `name`
// is not of that form). temporary_names.cpp.
std::string TemporaryName(uint32_t pid, uint32_t n);
uint32_t TemporaryOwner(const std::string& name);

}  // namespace camptp
