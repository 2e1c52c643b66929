// The target file on Windows: a temporary name in the directory (Windows has no nameless
// file that can be named later), renamed with MoveFileExW, which refuses an existing
// name unless asked to replace it. Paths are UTF-8 turned to UTF-16 for the wide API.
#if defined(_WIN32)
#include <windows.h>

#include <span>

#include "camptp.h"
#include "core/single_exit.h"
#include "ptp/target_file.h"

namespace camptp {
namespace {

// Two of the platform's error codes that MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;    // ERROR_DISK_QUOTA_EXCEEDED
constexpr DWORD kFileSystemLimitation = 665;  // ERROR_FILE_SYSTEM_LIMITATION

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) camsdk::Fail(E_INVALIDARG);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, wide.data(), n);
  wide.pop_back();
  return wide;
}

// A path the wide API takes at any length: a path beyond MAX_PATH is made absolute and
// given the \\?\ prefix (\\?\UNC\ for a share), which lifts the 260-character limit.
std::wstring WidePath(const std::string& utf8) {
  const std::wstring wide = Wide(utf8);
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD m = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n) return wide;
  full.resize(m);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The platform's cause of a failed file call, as camptp.h names it.
HRESULT Cause(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return CAMPTP_E_FILE_EXISTS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH: return CAMPTP_E_PATH_NOT_FOUND;
    case ERROR_DIRECTORY: return CAMPTP_E_NOT_A_DIRECTORY;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return CAMPTP_E_ACCESS_DENIED;
    case ERROR_WRITE_PROTECT: return CAMPTP_E_WRITE_PROTECTED;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: return CAMPTP_E_DISK_FULL;
    case ERROR_FILE_TOO_LARGE:
    case kFileSystemLimitation: return CAMPTP_E_FILE_SYSTEM_LIMIT;
    default: return CAMPTP_E_WRITE;
  }
}

}  // namespace

struct TargetFile::Platform {
  std::string directory;
  std::string temporary;  // the temporary file's path
  HANDLE file = INVALID_HANDLE_VALUE;
  bool placed = false;

  ~Platform() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!placed && !temporary.empty()) DeleteFileW(WidePath(temporary).c_str());
  }
};

TargetFile::TargetFile(const std::string& directory) : platform_(new Platform) {
  Platform& p = *platform_;
  p.directory = directory;
  const DWORD attributes = GetFileAttributesW(WidePath(directory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) camsdk::Fail(Cause(GetLastError()));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) camsdk::Fail(CAMPTP_E_NOT_A_DIRECTORY);
  static uint32_t next = 0;  // only a hint: creation is exclusive
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    std::string path = PathOf(TemporaryName(GetCurrentProcessId(), next++));
    p.file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (p.file != INVALID_HANDLE_VALUE) {
      p.temporary = std::move(path);  // cannot fail: the file made is always removed
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) camsdk::Fail(Cause(error));
  }
  camsdk::Fail(CAMPTP_E_WRITE);
}

TargetFile::~TargetFile() = default;

void TargetFile::Reserve(uint64_t size) {
  // The allocation only: the end of the file stays where the bytes written put it.
  FILE_ALLOCATION_INFO allocation = {};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (size == 0 || SetFileInformationByHandle(platform_->file, FileAllocationInfo, &allocation, sizeof allocation))
    return;
  const DWORD error = GetLastError();
  if (Cause(error) == CAMPTP_E_DISK_FULL || Cause(error) == CAMPTP_E_FILE_SYSTEM_LIMIT) camsdk::Fail(Cause(error));
}

bool TargetFile::Take(const uint8_t* bytes, uint32_t size) {
  // A write may take fewer bytes than it was given (Wine's does on a full disk): the rest
  // is written again, so that the call that fails says why.
  for (std::span<const uint8_t> rest(bytes, size); !rest.empty();) {
    DWORD written = 0;
    if (!WriteFile(platform_->file, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr))
      camsdk::Fail(Cause(GetLastError()));
    if (written == 0 || written > rest.size()) camsdk::Fail(CAMPTP_E_WRITE);
    rest = rest.subspan(written);
  }
  return true;
}

bool TargetFile::Exists(const std::string& name) const {
  return GetFileAttributesW(WidePath(PathOf(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

HRESULT TargetFile::Place(const std::string& name, bool replace) {
  Platform& p = *platform_;
  // On the disk before it has its name: a power loss cannot leave a short file under it.
  const bool flushed = FlushFileBuffers(p.file);
  const DWORD flushError = GetLastError();
  const bool closed = CloseHandle(p.file);
  p.file = INVALID_HANDLE_VALUE;
  if (!flushed) return Cause(flushError);
  if (!closed) return CAMPTP_E_WRITE;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(WidePath(p.temporary).c_str(), WidePath(PathOf(name)).c_str(), flags)) return Cause(GetLastError());
  p.placed = true;
  return S_OK;
}

std::string TargetFile::PathOf(const std::string& name) const { return platform_->directory + '\\' + name; }

void RemoveDeadTemporaries(const std::string& directory) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(WidePath(directory + "\\.camptp-*.part").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  do {
    const int n = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name.data(), n, nullptr, nullptr);
    name.resize(name.size() - 1);
    const uint32_t pid = TemporaryOwner(name);
    if (pid == 0 || pid == GetCurrentProcessId() || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (ticks(now) - ticks(found.ftLastWriteTime) < uint64_t(kStaleSeconds) * 10'000'000) continue;
    // A process is gone when it cannot be opened (no such ID) or has exited.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    const bool gone = process == nullptr ? GetLastError() == ERROR_INVALID_PARAMETER
                                         : WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    if (process) CloseHandle(process);
    if (gone) DeleteFileW(WidePath(directory + "\\" + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace camptp
#endif
