#include "demo_interrupt.h"

#include <atomic>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace camsdk_demo {
namespace {

// The exit status an interruption asks for (0: none came), and whether a download is
// under way. Lock-free atomics: the handlers read and write them.
std::atomic<int> gInterrupted{0};
std::atomic<bool> gDownloading{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
// camptp's stop flag, as its options record takes it.
volatile int32_t gStop = 0;
constexpr char kMessage[] = "\ncamsdk_demo: interrupted\n";

[[noreturn]] void ExitNow(int status) {
#if defined(_WIN32)
  ExitProcess(static_cast<UINT>(status));
#else
  _exit(status);
#endif
}

// What every handler does: the first interruption outside a download ends the demo at
// once (nothing is half-written then); within one it is left to the download's end. A
// second one ends the demo whatever it does.
void Interrupt(int status) {
  gStop = 1;
  const bool again = gInterrupted.exchange(status) != 0;
  if (again || !gDownloading.load()) ExitNow(status);
}

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD) {
  Interrupt(kExitInterrupted);
  // Windows ends the process when a close event's handler returns: give the download the
  // few seconds it has to stop and clean up.
  for (int i = 0; i < 40 && gDownloading.load(); ++i) Sleep(100);
  return TRUE;
}
#else
void OnSignal(int signal) {
  if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // nothing to do when standard error is gone
  }
  Interrupt(signal == SIGTERM ? kExitTerminated : kExitInterrupted);
}
#endif

}  // namespace

void HandleInterrupts() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#if defined(_WIN32)
  (void)kMessage;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);  // write() then fails with EFBIG
#endif
}

const volatile int32_t* DownloadStop() { return &gStop; }

Downloading::Downloading() { gDownloading.store(true); }

Downloading::~Downloading() {
  gDownloading.store(false);
  if (const int status = gInterrupted.load()) {
    std::printf("demo: interrupted; the download under way was stopped, and nothing of it left\n");
    std::fflush(stdout);
    ExitNow(status);
  }
}

}  // namespace camsdk_demo
