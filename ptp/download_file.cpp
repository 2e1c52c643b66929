// A download into a directory: the bytes go to a file that has no final name until every
// byte arrived (target_file.h); after any failure nothing of it is left.
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "camptp.h"
#include "core/export.h"
#include "core/single_exit.h"
#include "ptp/download.h"
#include "ptp/safe_name.h"
#include "ptp/target_file.h"

namespace {

// True for the first download of this process into `directory`: a tether into a folder
// of thousands of pictures does not read the folder again for each one.
bool FirstInto(const std::string& directory) {
  static std::mutex lock;
  static std::set<std::string> seen;
  std::lock_guard<std::mutex> hold(lock);
  return seen.insert(directory).second;
}

void CopyOut(const std::string& path, char* out, uint32_t size) {
  if (!out || size == 0) return;
  // Keeps one byte for the NUL, so a longer path is cut: with size 5, "abcdefg" becomes "abcd".
  const size_t n = path.size() < size - 1 ? path.size() : size - 1;
  path.copy(out, n);
  out[n] = '\0';
}

HRESULT DownloadToDirectory(CamSession* session, uint32_t handle, const char* directory,
                            const camptp::Plan& plan, char* pathOut, uint32_t pathSize) {
  CamSession& s = camsdk::CheckArguments(session, directory);
  if (plan.flags & ~CAMPTP_DOWNLOAD_OVERWRITE) return E_INVALIDARG;
  const bool replace = plan.flags & CAMPTP_DOWNLOAD_OVERWRITE;
  camptp::CheckStop(plan);  // stopped before it began: nothing asked of the camera or the disk
  try {
    camptp::TargetFile file(directory);  // the directory's faults before the camera is asked
    if (FirstInto(directory)) camptp::RemoveDeadTemporaries(directory);
    CamPtpObjectInfo info = {};
    if (const HRESULT hr = camptp_get_object_info(&s, handle, &info); hr != S_OK) return hr;
    const std::string name = camptp::SafeFileName(info.filename, handle);
    if (!replace && file.Exists(name)) return CAMPTP_E_FILE_EXISTS;
    file.Reserve(info.compressedSize);
    camptp::Download(s, handle, info.compressedSize, plan, file);
    camptp::CheckStop(plan);  // a stop asked for after the last byte still leaves no file
    if (const HRESULT hr = file.Place(name, replace); hr != S_OK) return hr;
    CopyOut(file.PathOf(name), pathOut, pathSize);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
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
  return camsdk::RunOperation([&] {
    camptp::Plan plan;
    plan.flags = flags, plan.chunkSize = chunkSize, plan.progress = progress, plan.context = context;
    return DownloadToDirectory(session, handle, directory, plan, pathOut, pathSize);
  });
}

CAMSDK_EXPORT HRESULT camptp_download_to_directory_ex(CamSession* session, uint32_t handle,
                                                      const char* directory,
                                                      const CamPtpDownloadOptions* options,
                                                      char* pathOut, uint32_t pathSize) {
  return camsdk::RunOperation([&] {
    return DownloadToDirectory(session, handle, directory, camptp::ReadOptions(options), pathOut, pathSize);
  });
}
