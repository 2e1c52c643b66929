// How a host loads one of the SDK's libraries at run time and finds its function:
// by file name, from the directory of the running executable.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace camsdk_host {

// The directory the running executable lives in, with a trailing separator.
inline std::string ExecutableDirectory() {
#if defined(_WIN32)
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1);
#else
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  std::string s(path, n > 0 ? static_cast<size_t>(n) : 0);
  return s.substr(0, s.find_last_of('/') + 1);
#endif
}

// The file name of library `name`: NEXAL_SnapCommand.dll, libNEXAL_SnapCommand.so.
inline std::string LibraryFileName(const std::string& name) {
#if defined(_WIN32)
  return name + ".dll";
#else
  return "lib" + name + ".so";
#endif
}

class HostLibrary {
 public:
  explicit HostLibrary(const std::string& name) {
    const std::string path = ExecutableDirectory() + LibraryFileName(name);
#if defined(_WIN32)
    handle_ = LoadLibraryA(path.c_str());
    if (!handle_) error_ = "cannot load " + path;
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = dlerror();
#endif
  }
  ~HostLibrary() {
#if defined(_WIN32)
    if (handle_) FreeLibrary(handle_);
#else
    if (handle_) dlclose(handle_);
#endif
  }
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The function exported under `symbol`, or null.
  template <class Function>
  Function Find(const char* symbol) const {
    if (!handle_) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle_, symbol)));
#else
    return reinterpret_cast<Function>(dlsym(handle_, symbol));
#endif
  }

 private:
#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace camsdk_host
