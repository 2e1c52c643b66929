// A download: the object's bytes, chunk by chunk, to a sink.
#pragma once

#include <chrono>
#include <cstdint>

#include "camptp.h"

namespace camptp {

// Receives the chunks; true to go on.
class Sink {
 public:
  virtual bool Take(const uint8_t* bytes, uint32_t size) = 0;

 protected:
  ~Sink() = default;
};

// How a download goes: the host's options, the deadline fixed when the call began.
struct Plan {
  uint32_t flags = 0;
  uint32_t chunkSize = 0;
  bool hasDeadline = false;
  std::chrono::steady_clock::time_point deadline;
  CamPtpProgress progress = nullptr;
  void* context = nullptr;
  const volatile int32_t* stop = nullptr;
};

// The plan of a call's options (null: every field 0); raises E_INVALIDARG for a size
// this library does not know.
Plan ReadOptions(const CamPtpDownloadOptions* options);

// Raises CAMPTP_E_STOPPED when the host's stop flag is set.
void CheckStop(const Plan& plan);

// Downloads object `handle` of `size` bytes (its announced size) to `sink`; raises any
// failure through the single exit.
void Download(CamSession& session, uint32_t handle, uint32_t size, const Plan& plan, Sink& sink);

// GetObjectInfo's announced size of `handle`.
uint32_t AnnouncedSize(CamSession& session, uint32_t handle);

}  // namespace camptp
