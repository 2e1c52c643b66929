// The system's own words for an error code, and the calling thread's last one: errno and
// strerror's texts on POSIX; GetLastError and FormatMessage's on Windows, where Winsock's
// codes (WSAGetLastError) are the same numbers.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <system_error>
#endif

namespace camsim {

#if defined(_WIN32)
// Winsock's names of the codes that listening gives, for a system without their texts.
struct SocketErrorName {
  int code;
  const char* name;
};
inline constexpr SocketErrorName kSocketErrorNames[] = {
    {10013, "WSAEACCES"},       {10022, "WSAEINVAL"},      {10024, "WSAEMFILE"},
    {10047, "WSAEAFNOSUPPORT"}, {10048, "WSAEADDRINUSE"},  {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},     {10055, "WSAENOBUFS"},     {10093, "WSANOTINITIALISED"},
};
#endif

inline std::string SystemReason(int code) {
#if defined(_WIN32)
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
    text[--n] = '\0';
  std::string reason(text, n);
  for (const SocketErrorName& e : kSocketErrorNames)
    if (reason.empty() && e.code == code) reason = e.name;
  const std::string number = "error " + std::to_string(code);
  return reason.empty() ? number : reason + " (" + number + ")";
#else
  return std::generic_category().message(code);
#endif
}

inline int LastSystemError() {
#if defined(_WIN32)
  return static_cast<int>(GetLastError());
#else
  return errno;
#endif
}

inline void SetLastSystemError(int code) {
#if defined(_WIN32)
  SetLastError(static_cast<DWORD>(code));
#else
  errno = code;
#endif
}

}  // namespace camsim
