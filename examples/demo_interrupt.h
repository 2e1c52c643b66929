// Ctrl-C, SIGTERM and a full file-size limit while the demo works: a download under way is
// stopped through its stop flag, so that camptp removes what it wrote, and the demo then
// exits with the interruption's status; outside a download the demo exits at once.
#pragma once

#include <cstdint>

namespace camsdk_demo {

// The exit statuses of an interruption, as shells report a signal (128 + its number):
// SIGINT (Ctrl-C; on Windows also Ctrl-Break and closing the console) and SIGTERM.
inline constexpr int kExitInterrupted = 130;
inline constexpr int kExitTerminated = 143;

// Installs the handlers, once, before any download: SIGINT and SIGTERM (Windows: the
// console's control events), and SIGXFSZ ignored, so that a write past the file-size
// limit (ulimit -f) fails as a write error instead of killing the demo.
void HandleInterrupts();

// The stop flag of every download (CamPtpDownloadOptions.stop): set by an interruption,
// it stops the download under way before its next request.
const volatile int32_t* DownloadStop();

// Marks the span of a download: an interruption within it stops the download at its next
// exchange instead of ending the demo at once. When the span ends after an interruption,
// the demo exits with the interruption's status (its output flushed).
class Downloading {
 public:
  Downloading();
  ~Downloading();
  Downloading(const Downloading&) = delete;
  Downloading& operator=(const Downloading&) = delete;
};

}  // namespace camsdk_demo
