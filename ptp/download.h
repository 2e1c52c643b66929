// A download: the object's bytes, chunk by chunk, to a sink.
#pragma once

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

// Downloads object `handle` of `size` bytes (its announced size) to `sink`; raises any
// failure through the single exit.
void Download(CamSession& session, uint32_t handle, uint32_t size, uint32_t chunkSize, Sink& sink,
              CamPtpProgress progress, void* context);

// GetObjectInfo's announced size of `handle`.
uint32_t AnnouncedSize(CamSession& session, uint32_t handle);

}  // namespace camptp
