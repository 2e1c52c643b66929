// camwia_download, camwia_download_to_sink and camwia_download_to_stream: an item's bytes
// into a directory, with the file rules camptp's directory downloads keep
// (ptp/target_file.h, ptp/safe_name.h), or to the host's sink or stream.
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "camwia.h"
#include "ptp/safe_name.h"
#include "ptp/target_file.h"
#include "core/single_exit.h"
#include "wia/com.h"
#include "wia/items.h"
#include "wia/transfer.h"

namespace camwia {
namespace {

// UTF-16 to UTF-8. `strict`: invalid UTF-16 is refused (false), as a path must be; else
// each invalid unit becomes U+FFFD, as a camera's name may.
bool Utf8(const std::wstring& wide, bool strict, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  return WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, out.data(), n, nullptr, nullptr) == n;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

// A step of the file's, its failure raised as camptp raises it: the result, or
// E_OUTOFMEMORY (caught inside: nothing but the failure marker leaves RunOperation).
template <class Body>
HRESULT FileStep(Body body) noexcept {
  return camsdk::RunOperation([&]() -> HRESULT {
    try {
      body();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  });
}

// True for the first download of this process into `directory`, whose dead processes'
// temporary files are then removed: a tether into a folder of thousands of pictures does
// not read the folder again for each one.
bool FirstInto(const std::string& directory) {
  static std::mutex lock;
  static std::set<std::string> seen;
  std::lock_guard<std::mutex> hold(lock);
  return seen.insert(directory).second;
}

class FileReceiver final : public Receiver {
 public:
  explicit FileReceiver(camptp::TargetFile& file) : file_(file) {}
  HRESULT Take(const uint8_t* bytes, uint32_t size, uint32_t& step) override {
    const HRESULT hr = FileStep([&] { file_.Take(bytes, size); });
    if (FAILED(hr)) step = CAMWIA_STEP_FILE;
    return hr;
  }

 private:
  camptp::TargetFile& file_;
};

class SinkReceiver final : public Receiver {
 public:
  SinkReceiver(CamWiaSink sink, void* context) : sink_(sink), context_(context) {}
  HRESULT Take(const uint8_t* bytes, uint32_t size, uint32_t&) override {
    return sink_(context_, bytes, size) == 0 ? S_OK : kStopped;
  }

 private:
  const CamWiaSink sink_;
  void* const context_;
};

class StreamReceiver final : public Receiver {
 public:
  explicit StreamReceiver(IStream* stream) : stream_(stream) {}
  HRESULT Take(const uint8_t* bytes, uint32_t size, uint32_t& step) override {
    ULONG written = 0;
    HRESULT hr = stream_->Write(bytes, size, &written);
    if (SUCCEEDED(hr) && written != size) hr = STG_E_MEDIUMFULL;
    if (FAILED(hr)) step = CAMWIA_STEP_FILE;
    return FAILED(hr) ? hr : S_OK;
  }

 private:
  IStream* const stream_;
};

HRESULT ToDirectory(IWiaItemExtras* device, const wchar_t* fullItemName, const wchar_t* directory,
                    uint32_t flags, CamWiaProgress progress, void* context, wchar_t* pathOut,
                    uint32_t pathChars, uint32_t& step) {
  if (!device || !fullItemName || !directory || (flags & ~CAMWIA_DOWNLOAD_OVERWRITE)) return E_INVALIDARG;
  const bool replace = flags & CAMWIA_DOWNLOAD_OVERWRITE;
  std::string folder;
  if (!Utf8(directory, true, folder) || folder.empty()) return E_INVALIDARG;
  Camera camera;
  HRESULT hr = camera.Open(device, step);
  if (FAILED(hr)) return hr;

  // The directory's faults before the camera is asked for anything.
  std::optional<camptp::TargetFile> file;
  step = CAMWIA_STEP_FILE;
  hr = FileStep([&] {
    file.emplace(folder);
    if (FirstInto(folder)) camptp::RemoveDeadTemporaries(folder);
  });
  if (FAILED(hr)) return hr;

  Ref<IWiaItem> item;
  ItemInfo info;
  hr = FindItem(camera.root(), fullItemName, item, info, step);
  if (FAILED(hr)) return hr;
  std::string cameraName;
  Utf8(info.fileName, false, cameraName);
  const std::string name = camptp::SafeFileName(cameraName, 0);
  step = CAMWIA_STEP_FILE;
  if (!replace && file->Exists(name)) return CAMPTP_E_FILE_EXISTS;
  hr = FileStep([&] { file->Reserve(info.size); });
  if (FAILED(hr)) return hr;

  FileReceiver receiver(*file);
  hr = Transfer(item.get(), info, receiver, progress, context, step);
  if (FAILED(hr)) return hr;
  step = CAMWIA_STEP_FILE;
  hr = FileStep([&] { camsdk::Require(file->Place(name, replace)); });
  if (FAILED(hr)) return hr;
  if (pathOut && pathChars > 0) {
    const std::wstring path = Wide(file->PathOf(name));
    const size_t n = path.size() < pathChars - 1 ? path.size() : pathChars - 1;
    path.copy(pathOut, n);
    pathOut[n] = L'\0';
  }
  return S_OK;
}

// The item found and transferred to `receiver`: the downloads that write no file.
HRESULT ToReceiver(IWiaItemExtras* device, const wchar_t* fullItemName, Receiver& receiver,
                   CamWiaProgress progress, void* context, uint32_t& step) {
  Camera camera;
  HRESULT hr = camera.Open(device, step);
  if (FAILED(hr)) return hr;
  Ref<IWiaItem> item;
  ItemInfo info;
  hr = FindItem(camera.root(), fullItemName, item, info, step);
  if (FAILED(hr)) return hr;
  return Transfer(item.get(), info, receiver, progress, context, step);
}

}  // namespace
}  // namespace camwia

extern "C" HRESULT camwia_download(IWiaItemExtras* device, const wchar_t* fullItemName,
                                   const wchar_t* directory, uint32_t flags,
                                   CamWiaProgress progress, void* context, wchar_t* pathOut,
                                   uint32_t pathChars, uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    return camwia::ToDirectory(device, fullItemName, directory, flags, progress, context, pathOut,
                               pathChars, step);
  });
}

extern "C" HRESULT camwia_download_to_sink(IWiaItemExtras* device, const wchar_t* fullItemName,
                                           CamWiaSink sink, CamWiaProgress progress,
                                           void* context, uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    if (!device || !fullItemName || !sink) return E_INVALIDARG;
    camwia::SinkReceiver receiver(sink, context);
    return camwia::ToReceiver(device, fullItemName, receiver, progress, context, step);
  });
}

extern "C" HRESULT camwia_download_to_stream(IWiaItemExtras* device, const wchar_t* fullItemName,
                                             IStream* stream, CamWiaProgress progress, void* context,
                                             uint32_t* stepOut) {
  return camwia::AtBoundary(stepOut, [&](uint32_t& step) {
    if (!device || !fullItemName || !stream) return E_INVALIDARG;
    camwia::StreamReceiver receiver(stream);
    return camwia::ToReceiver(device, fullItemName, receiver, progress, context, step);
  });
}
