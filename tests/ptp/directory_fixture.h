// A fresh directory for a test of downloads into a directory, and what it holds after.
// CAMPTP_TEST_DIRECTORY chooses where the directories are made (a file system of its own:
// exFAT without hard links, see no_hard_links.sh); the system's temporary folder otherwise.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "ptp_fixture.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace camptp_test {

namespace fs = std::filesystem;

// Paths from and to UTF-8 (the library's directory and names are UTF-8 on every platform).
inline fs::path Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
inline std::string Utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// `root/dir`, made for one test and removed afterwards.
struct Directory {
  fs::path root, dir;
  Directory() {
    const char* base = std::getenv("CAMPTP_TEST_DIRECTORY");
    root = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
           ("camptp-test-" + std::to_string(std::random_device()()));
    fs::remove_all(root);
    dir = root / "dir";
    fs::create_directories(dir);
  }
  ~Directory() {
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    // (On Windows a read-only file cannot be removed: the permissions are its attribute.)
    for (const auto& e : fs::directory_iterator(dir, ignored))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
  }
  std::set<std::string> Names(const fs::path& in) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(in)) names.insert(Utf8(e.path().filename()));
    return names;
  }
  std::set<std::string> Names() const { return Names(dir); }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir / Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / Path(name), std::ios::binary) << bytes;
  }
};

// Makes `path` last written (and read) two minutes ago. Both times at once: exFAT through
// FUSE ignores a change of the modification time alone.
inline void Backdate(const fs::path& path) {
#if defined(_WIN32)
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
#else
  const timespec ago = {time(nullptr) - 120, 0};
  const timespec both[2] = {ago, ago};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), both, 0), 0) << path;
#endif
}

inline std::string Contents(uint32_t handle, uint64_t size) {
  std::string s;
  for (uint64_t i = 0; i < size; ++i) s += static_cast<char>(ExpectedByte(handle, i));
  return s;
}

}  // namespace camptp_test
