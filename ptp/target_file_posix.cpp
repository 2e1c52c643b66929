// The target file on Linux and other POSIX systems. A nameless O_TMPFILE file, linked in
// under the final name once complete (nothing is left, whatever ends the process), where
// the file system and /proc allow; elsewhere a temporary name in the directory. Every
// call is relative to the directory opened once, so a rename of its path in the middle of
// a download cannot move the file elsewhere.
#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "camptp.h"
#include "core/single_exit.h"
#include "ptp/target_file.h"

namespace camptp {
namespace {

constexpr mode_t kMode = 0644;

// The platform's cause of a failed file call, as camptp.h names it.
HRESULT Cause(int error) {
  switch (error) {
    case EEXIST: return CAMPTP_E_FILE_EXISTS;
    case ENOENT: return CAMPTP_E_PATH_NOT_FOUND;
    case ENOTDIR: return CAMPTP_E_NOT_A_DIRECTORY;
    case EACCES:
    case EPERM: return CAMPTP_E_ACCESS_DENIED;
    case EROFS: return CAMPTP_E_WRITE_PROTECTED;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return CAMPTP_E_DISK_FULL;
    case EFBIG: return CAMPTP_E_FILE_SYSTEM_LIMIT;
    default: return CAMPTP_E_WRITE;
  }
}

// Refused because the file system lacks the call (not because of the file or the name).
bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ||
         error == EPERM || error == EMLINK || error == EXDEV;
}

std::string ProcFd(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the complete file `temporary` in `dir` the name `name`, never replacing a file.
HRESULT RenameNoReplace(int dir, const std::string& temporary, const std::string& name) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return S_OK;
  if (!Unsupported(errno) || errno == EPERM) return Cause(errno);
#endif
  // No such rename here: a hard link, which never replaces either.
  if (linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
    unlinkat(dir, temporary.c_str(), 0);
    return S_OK;
  }
  if (!Unsupported(errno)) return Cause(errno);
  // No hard links either (exFAT, vfat): the name is taken exclusively first, and the
  // complete file renamed over that empty file of ours.
  const int placeholder = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kMode);
  if (placeholder < 0) return Cause(errno);
  close(placeholder);
  if (renameat(dir, temporary.c_str(), dir, name.c_str()) == 0) return S_OK;
  const HRESULT cause = Cause(errno);
  unlinkat(dir, name.c_str(), 0);
  return cause;
}

}  // namespace

struct TargetFile::Platform {
  std::string directory;
  int dir = -1;
  int fd = -1;
  std::string temporary;  // its name in the directory; empty while nameless
  bool placed = false;

  ~Platform() {
    if (fd >= 0) close(fd);
    if (!placed && !temporary.empty()) unlinkat(dir, temporary.c_str(), 0);
    if (dir >= 0) close(dir);
  }

  // A temporary name of this process in the directory, for `make` (creates it, or links
  // the nameless file to it); raises the cause when no name can be had.
  template <typename Make>
  void TakeTemporaryName(Make make) {
    static uint32_t next = 0;  // only a hint: creation is exclusive
    for (uint32_t attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(static_cast<uint32_t>(getpid()), next++);
      if (make(name)) {
        temporary = std::move(name);  // cannot fail: the file made is always removed
        return;
      }
      if (errno != EEXIST) camsdk::Fail(Cause(errno));
    }
    camsdk::Fail(CAMPTP_E_WRITE);
  }

  // Links the nameless file in as `name` (never replacing); false with errno set.
  bool LinkAs(const std::string& name) const {
    return linkat(AT_FDCWD, ProcFd(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
};

TargetFile::TargetFile(const std::string& directory) : platform_(new Platform) {
  Platform& p = *platform_;
  p.directory = directory;
#if defined(O_PATH)
  p.dir = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  p.dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (p.dir < 0) camsdk::Fail(Cause(errno));
#if defined(O_TMPFILE)
  p.fd = openat(p.dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode);
  struct stat st;
  if (p.fd >= 0 && stat(ProcFd(p.fd).c_str(), &st) == 0) return;  // linkable through /proc
  if (p.fd >= 0) close(p.fd), p.fd = -1;
  else if (errno == ENOSPC || errno == EDQUOT || errno == EROFS || errno == EACCES) camsdk::Fail(Cause(errno));
#endif
  p.TakeTemporaryName([&](const std::string& name) {
    p.fd = openat(p.dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kMode);
    return p.fd >= 0;
  });
}

TargetFile::~TargetFile() = default;

void TargetFile::Reserve(uint64_t size) {
#if defined(__linux__)
  // fallocate, not posix_fallocate: where the file system has no reservation the C
  // library would write the whole size in zeros first.
  if (size != 0 && fallocate(platform_->fd, 0, 0, static_cast<off_t>(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    camsdk::Fail(Cause(errno));
#else
  (void)size;
#endif
}

bool TargetFile::Take(const uint8_t* bytes, uint32_t size) {
  while (size != 0) {
    const ssize_t n = write(platform_->fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) camsdk::Fail(n < 0 ? Cause(errno) : CAMPTP_E_WRITE);
    bytes += n;
    size -= static_cast<uint32_t>(n);
  }
  return true;
}

bool TargetFile::Exists(const std::string& name) const {
  struct stat st;
  return fstatat(platform_->dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

HRESULT TargetFile::Place(const std::string& name, bool replace) {
  Platform& p = *platform_;
  // On the disk before it has its name: a power loss cannot leave a short file under it.
  if (fsync(p.fd) != 0) return Cause(errno);
  if (p.temporary.empty()) {
    if (!replace) {
      if (!p.LinkAs(name)) return Cause(errno);
      p.placed = true;
      return S_OK;
    }
    // A link cannot replace: the complete file gets a temporary name, renamed over.
    p.TakeTemporaryName([&](const std::string& temporary) { return p.LinkAs(temporary); });
  }
  if (close(p.fd) != 0) {
    p.fd = -1;
    return Cause(errno);
  }
  p.fd = -1;
  const HRESULT hr = replace ? (renameat(p.dir, p.temporary.c_str(), p.dir, name.c_str()) == 0 ? S_OK : Cause(errno))
                             : RenameNoReplace(p.dir, p.temporary, name);
  p.placed = hr == S_OK;
  return hr;
}

std::string TargetFile::PathOf(const std::string& name) const { return platform_->directory + '/' + name; }

void RemoveDeadTemporaries(const std::string& directory) {
  DIR* listing = opendir(directory.c_str());
  if (!listing) return;
  const int dir = dirfd(listing);
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(listing)) {
    const uint32_t pid = TemporaryOwner(entry->d_name);
    if (pid == 0 || pid == static_cast<uint32_t>(getpid())) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
    struct stat st;
    if (fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kStaleSeconds) continue;
    unlinkat(dir, entry->d_name, 0);
  }
  closedir(listing);
}

}  // namespace camptp
#endif
