// A download into a directory: the bytes go to a temporary file there, which becomes the
// final name only once every byte arrived; after any failure it is removed.
#include <cerrno>
#include <new>
#include <string>

#include "camptp.h"
#include "download.h"
#include "export.h"
#include "safe_name.h"
#include "single_exit.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';

std::wstring Wide(const std::string& utf8) {
  // The length -1 makes the count include the NUL, so even an empty string gives 1. Invalid UTF-8
  // gives 0 and is refused instead of being converted to a different path.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) camsdk::Fail(E_INVALIDARG);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, wide.data(), n);
  // Drops the converted NUL, which would otherwise count as a character of the string.
  wide.pop_back();
  return wide;
}

class File {
 public:
  // Creates `path`, which must not exist; false when it cannot.
  bool Create(const std::string& path) {
    // CREATE_NEW makes the existence check and the creation one step. The share mode of 0 keeps
    // the file from being opened, moved or deleted elsewhere until Close.
    handle_ = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  bool Write(const uint8_t* bytes, uint32_t size) {
    DWORD written = 0;
    return WriteFile(handle_, bytes, size, &written, nullptr) && written == size;
  }
  bool Close() {
    const bool ok = handle_ == INVALID_HANDLE_VALUE || CloseHandle(handle_);
    // Forgetting the handle makes a second Close harmless: PutInPlace closes the file, and the
    // destructors then close it again.
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  ~File() { Close(); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool IsDirectory(const std::string& path) {
  const DWORD a = GetFileAttributesW(Wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }
// Puts `from` in place as `to`: atomically refused when `to` exists, unless replacing.
HRESULT Place(const std::string& from, const std::string& to, bool replace) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return S_OK;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? CAMPTP_E_FILE_EXISTS
                                                                     : CAMPTP_E_WRITE;
}
uint32_t ProcessId() { return GetCurrentProcessId(); }
#else
constexpr char kSeparator = '/';

class File {
 public:
  bool Create(const std::string& path) {
    // O_EXCL fails when the name exists, even as a symbolic link, so an existing file is never
    // opened or truncated here.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    return fd_ >= 0;
  }
  bool Write(const uint8_t* bytes, uint32_t size) {
    // write may take only part of the bytes: if 4 of 10 are taken, the next round starts 4 bytes
    // further with 6 left.
    while (size != 0) {
      const ssize_t n = write(fd_, bytes, size);
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<uint32_t>(n);
    }
    return true;
  }
  bool Close() {
    const bool ok = fd_ < 0 || close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  ~File() { Close(); }

 private:
  int fd_ = -1;
};

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a dangling symbolic link counts as a taken name. IsDirectory
  // uses stat instead, so a link to a directory is accepted.
  return lstat(path.c_str(), &st) == 0;
}
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
void Remove(const std::string& path) { unlink(path.c_str()); }
// A hard link cannot replace a file: it puts the new name in place only when none exists.
HRESULT Place(const std::string& from, const std::string& to, bool replace) {
  // rename swaps the name in one step, so anyone opening it finds either the old file or the
  // complete new one.
  if (replace) return rename(from.c_str(), to.c_str()) == 0 ? S_OK : CAMPTP_E_WRITE;
  if (link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? CAMPTP_E_FILE_EXISTS : CAMPTP_E_WRITE;
  // Until here both names refer to the same file; only the temporary name goes away, and no data
  // is copied.
  unlink(from.c_str());
  return S_OK;
}
uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }
#endif

// The temporary file: created in the directory under a name no one else uses, written
// chunk by chunk, and removed unless it was put in place.
class TemporaryFile final : public camptp::Sink {
 public:
  explicit TemporaryFile(const std::string& directory) {
    for (uint32_t attempt = 0; attempt < 100; ++attempt) {
      path_ = directory + kSeparator + ".camptp-" + std::to_string(ProcessId()) + "-" +
              std::to_string(next_++) + ".part";
      if (file_.Create(path_)) return;
      // A taken name is worth another try with the next number. If nothing has that name, creation
      // failed for another reason, such as a missing permission, and more names would not help.
      if (!Exists(path_)) break;
    }
    path_.clear();
    camsdk::Fail(CAMPTP_E_WRITE);
  }
  ~TemporaryFile() {
    // Must come before Remove, because Windows does not delete a file that is still open without
    // sharing.
    file_.Close();
    if (!placed_) Remove(path_);
  }

  bool Take(const uint8_t* bytes, uint32_t size) override {
    // Raises the error instead of returning false, which Download would report as
    // CAMPTP_E_STOPPED, as if the host had ended the transfer.
    if (size != 0 && !file_.Write(bytes, size)) camsdk::Fail(CAMPTP_E_WRITE);
    return true;
  }

  HRESULT PutInPlace(const std::string& to, bool replace) {
    // Closing can report a write error that the writes themselves did not, so it is checked before
    // the file gets its final name.
    if (!file_.Close()) return CAMPTP_E_WRITE;
    const HRESULT hr = Place(path_, to, replace);
    // Stays false after any failure, which leaves the temporary file for the destructor to remove.
    placed_ = hr == S_OK;
    return hr;
  }

 private:
  static inline uint32_t next_ = 0;  // only a hint: creation is exclusive
  std::string path_;
  File file_;
  bool placed_ = false;
};

void CopyOut(const std::string& path, char* out, uint32_t size) {
  if (!out || size == 0) return;
  // Keeps one byte for the NUL, so a longer path is cut: with size 5, "abcdefg" becomes "abcd".
  const size_t n = path.size() < size - 1 ? path.size() : size - 1;
  path.copy(out, n);
  out[n] = '\0';
}

}  // namespace

CAMSDK_EXPORT HRESULT camptp_safe_file_name(const char* cameraName, uint32_t handle, char* out,
                                            uint32_t size) {
  if (!cameraName || !out) return E_INVALIDARG;
  try {
    const std::string name = camptp::SafeFileName(cameraName, handle);
    // The NUL needs a byte too: a name of 8 bytes needs a size of at least 9. A name that does not
    // fit is refused, not cut, since a cut name would be a different one.
    if (name.size() >= size) return E_INVALIDARG;
    CopyOut(name, out, size);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

CAMSDK_EXPORT HRESULT camptp_download_to_directory(CamSession* session, uint32_t handle,
                                                   const char* directory, uint32_t flags,
                                                   uint32_t chunkSize, CamPtpProgress progress,
                                                   void* context, char* pathOut, uint32_t pathSize) {
  return camsdk::RunOperation([&]() -> HRESULT {
    CamSession& s = camsdk::CheckArguments(session, directory);
    if (flags & ~CAMPTP_DOWNLOAD_OVERWRITE) return E_INVALIDARG;
    const bool replace = flags & CAMPTP_DOWNLOAD_OVERWRITE;
    try {
      if (!IsDirectory(directory)) return CAMPTP_E_WRITE;
      CamPtpObjectInfo info = {};
      if (const HRESULT hr = camptp_get_object_info(&s, handle, &info); hr != S_OK) return hr;
      const std::string path =
          std::string(directory) + kSeparator + camptp::SafeFileName(info.filename, handle);
      // Spares the transfer when the name is already taken. A file that appears during the
      // download is still caught, because Place refuses it.
      if (!replace && Exists(path)) return CAMPTP_E_FILE_EXISTS;

      // Lives until the end of this try block, so its destructor cleans up on an early return or a
      // raised failure.
      TemporaryFile file(directory);
      camptp::Download(s, handle, info.compressedSize, chunkSize, file, progress, context);
      if (const HRESULT hr = file.PutInPlace(path, replace); hr != S_OK) return hr;
      CopyOut(path, pathOut, pathSize);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  });
}
