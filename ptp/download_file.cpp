// A download into a directory: the bytes go to a file that has no final name until every
// byte arrived (target_file.h); after any failure nothing of it is left.
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "camptp.h"
#include "download.h"
#include "export.h"
#include "safe_name.h"
#include "single_exit.h"
#include "target_file.h"

namespace camptp {

std::string TemporaryName(uint32_t pid, uint32_t n) {
  return ".camptp-" + std::to_string(pid) + "-" + std::to_string(n) + ".part";
}

uint32_t TemporaryOwner(const std::string& name) {
  // ".camptp-" digits "-" digits ".part", with a pid that fits 32 bits and is not 0.
  constexpr const char kPrefix[] = ".camptp-", kSuffix[] = ".part";
  if (name.rfind(kPrefix, 0) != 0 || name.size() < sizeof kPrefix + sizeof kSuffix + 1) return 0;
  if (name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) != 0) return 0;
  const std::string middle = name.substr(sizeof kPrefix - 1, name.size() - (sizeof kPrefix - 1) - (sizeof kSuffix - 1));
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 10) return 0;
  uint64_t pid = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i == dash) continue;
    if (middle[i] < '0' || middle[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + static_cast<uint64_t>(middle[i] - '0');
  }
  return pid <= UINT32_MAX ? static_cast<uint32_t>(pid) : 0;
}

}  // namespace camptp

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
  const size_t n = path.size() < size - 1 ? path.size() : size - 1;
  path.copy(out, n);
  out[n] = '\0';
}

HRESULT DownloadToDirectory(CamSession* session, uint32_t handle, const char* directory,
                            const camptp::Plan& plan, char* pathOut, uint32_t pathSize) {
  CamSession& s = camsdk::CheckArguments(session, directory);
  if (plan.flags & ~CAMPTP_DOWNLOAD_OVERWRITE) return E_INVALIDARG;
  const bool replace = plan.flags & CAMPTP_DOWNLOAD_OVERWRITE;
  try {
    camptp::TargetFile file(directory);  // the directory's faults before the camera is asked
    if (FirstInto(directory)) camptp::RemoveDeadTemporaries(directory);
    CamPtpObjectInfo info = {};
    if (const HRESULT hr = camptp_get_object_info(&s, handle, &info); hr != S_OK) return hr;
    const std::string name = camptp::SafeFileName(info.filename, handle);
    if (!replace && file.Exists(name)) return CAMPTP_E_FILE_EXISTS;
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
