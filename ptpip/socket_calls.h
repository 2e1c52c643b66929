// What the transport's TCP sockets and discovery's UDP sockets share: the platform's
// socket headers (Winsock before <windows.h>, which camsdk.h includes), its socket type,
// and closing a socket and making it non-blocking. Include it before any other header.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <mutex>

namespace camptpip {

#if defined(_WIN32)
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

inline constexpr intptr_t kClosed = -1;  // a socket slot that holds none

inline NativeSocket Native(intptr_t s) { return static_cast<NativeSocket>(s); }

inline void CloseSocket(intptr_t s) {
#if defined(_WIN32)
  closesocket(Native(s));
#else
  close(Native(s));
#endif
}

inline bool SetNonBlocking(NativeSocket s) {
#if defined(_WIN32)
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
#else
  const int flags = fcntl(s, F_GETFL, 0);
  return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
#endif
}

// Winsock's start and end (nothing elsewhere), one pair per user of sockets, taken in
// turn: Wine's count goes wrong when threads start and end it at once, and later sockets
// then fail. StartSockets is true when the sockets may be used (and EndSockets is owed).
inline std::mutex& WinsockLock() {
  static std::mutex lock;
  return lock;
}
inline bool StartSockets() {
#if defined(_WIN32)
  std::lock_guard<std::mutex> hold(WinsockLock());
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
#else
  return true;
#endif
}
inline void EndSockets() {
#if defined(_WIN32)
  std::lock_guard<std::mutex> hold(WinsockLock());
  WSACleanup();
#endif
}

}  // namespace camptpip
