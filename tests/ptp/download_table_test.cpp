// Downloads into a directory, as a table: each row interrupts, refuses or spoils one step
// (the stop flag at each step, a camera that sends too little or too slowly, a directory
// that is missing, a file, read-only, full, or not ours, a file size limit, names Windows
// reserves, an existing file with and without overwriting, temporaries that others left)
// and says the result and the files left after it. Run natively, under Wine, and on an
// exFAT file system without hard links (no_hard_links.sh). The rows that change the
// whole process (its user, its mounts, its file size limit, its death) run in a child
// (POSIX; the mounts and the user need root, in a mount namespace of the child's own).
// Under Wine the file system's refusals are directories that wine_refusals.sh prepares
// (a tmpfs of 8 KiB, a read-only tmpfs, an immutable directory), named by variables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "directory_fixture.h"
#include "ptp_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace camptp_test;

constexpr uint32_t kObject = 100;
constexpr uint64_t kSize = 10'007;
constexpr uint32_t kChunk = 1000;  // 11 chunks
constexpr char kFile[] = "SMALL.JPG";
// A process ID no process has (above every system's largest).
constexpr uint32_t kDeadPid = 2147483644u;

struct Case {
  Directory d;
  SpoiledCamera cam;
  TestSession session{cam.device(), Buffers(4096)};
  std::string directory;
  int32_t stop = 0;
  CamPtpDownloadOptions options = {};
  std::function<void(uint64_t done, uint64_t total)> onProgress;
  std::function<bool()> inChild;  // in the child, before the download: false to skip the row
  bool listInChild = false;       // the child lists the directory (its own mount)
  fs::path listed;                // the directory downloaded into, when not d.dir

  Case() {
    cam.camera.state.files.push_back({"JPG", 0, kSize, kFile, "640x480", kObject, "20240301T000000"});
    directory = Utf8(d.dir);
    options.size = sizeof options;
    options.chunkSize = kChunk;
    options.context = this;
    options.stop = &stop;
    options.progress = [](void* context, uint64_t done, uint64_t total) {
      auto& self = *static_cast<Case*>(context);
      if (self.onProgress) self.onProgress(done, total);
    };
  }
  void Rename(const std::string& name) { cam.camera.state.files.back().name = name; }
  HRESULT Download() {
    return camptp_download_to_directory_ex(session.get(), kObject, directory.c_str(), &options, nullptr, 0);
  }
};

enum class Where { kInProcess, kChild, kChildAsRoot };

struct Row {
  const char* name;
  std::function<void(Case&)> prepare;
  HRESULT expected;
  std::set<std::string> left;     // the directory's names after
  std::string kept = "";          // kFile's bytes after, when it was there before ("" the object's)
  Where where = Where::kInProcess;
  uint32_t exchanges = UINT32_MAX;  // at most this many (1: the object's info, no chunk)
};

// The name the library gives its temporary files, as camptp.h documents it.
std::string TemporaryName(uint32_t pid, uint32_t n) {
  return ".camptp-" + std::to_string(pid) + "-" + std::to_string(n) + ".part";
}

// A file, last written two minutes ago.
void Stale(const Directory& d, const std::string& name) {
  d.Write(name, "left behind");
  Backdate(d.dir / name);
}

std::string Join(const std::set<std::string>& names) {
  std::string s;
  for (const std::string& n : names)
    s += (s.empty() ? "" : ", ") + (n.size() > 24 ? n.substr(0, 12) + "... (" + std::to_string(n.size()) + " bytes)" : n);
  return s.empty() ? "(nothing)" : s;
}

#if !defined(_WIN32)
// The child's own mount of a tmpfs on the directory, seen by no other process.
bool MountTmpfs(const fs::path& at, unsigned long flags, const char* options) {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("camptp-test", at.c_str(), "tmpfs", flags, options) == 0;
}

// Runs the download in a child: its result and the names it left, "skip" when the child
// could not make its conditions.
std::string InChild(Case& c, HRESULT& hr, uint32_t& exchanges, std::set<std::string>& names) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string report = "skip";
    try {
      if (!c.inChild || c.inChild()) {
        report = std::to_string(c.Download()) + " " + std::to_string(c.cam.camera.exchanges);
        // What a mount of the child's own holds only the child sees; the rest the parent lists.
        if (c.listInChild)
          for (const std::string& n : c.d.Names()) report += "\n" + n;
      }
    } catch (const std::exception& e) {
      report = std::string("error: ") + e.what();
    }
    if (write(pipe_fds[1], report.data(), report.size())) {}
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (report == "skip" || report.rfind("error: ", 0) == 0) return report;
  if (!c.listInChild) names = c.d.Names();
  size_t at = report.find('\n');
  const size_t space = report.find(' ');
  hr = static_cast<HRESULT>(std::stol(report.substr(0, space)));
  exchanges = static_cast<uint32_t>(std::stoul(report.substr(space + 1, at - space - 1)));
  while (at != std::string::npos) {
    const size_t next = report.find('\n', at + 1);
    names.insert(report.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  return "";
}
#endif

std::vector<Row> Rows() {
  const auto shortChunks = [](Case& c) {  // the camera's chunks of 0 bytes from the 4th on
    c.cam.spoil = [n = 0](uint16_t op, uint8_t*, uint32_t, uint32_t* actual) mutable {
      if (op == CAMPTP_OP_GET_PARTIAL_OBJECT && ++n >= 4) *actual = CAM_RESPONSE_HEADER_SIZE;
    };
  };
  const auto stopAt = [](uint64_t at) {
    return [at](Case& c) { c.onProgress = [&c, at](uint64_t done, uint64_t) { if (done >= at) c.stop = 1; }; };
  };
  const auto existing = [](Case& c) { c.d.Write(kFile, "mine"); };
  const auto overwrite = [](Case& c) { c.d.Write(kFile, "mine"), c.options.flags = CAMPTP_DOWNLOAD_OVERWRITE; };
  const std::string dead = TemporaryName(kDeadPid, 0);
  std::vector<Row> rows = {
      {"complete", [](Case&) {}, S_OK, {kFile}},
      {"stopped before the first request", [](Case& c) { c.stop = 1; }, CAMPTP_E_STOPPED, {}, "", Where::kInProcess, 0},
      {"stopped after the object info",
       [](Case& c) {
         c.cam.spoil = [&c](uint16_t op, uint8_t*, uint32_t, uint32_t*) {
           if (op == CAMPTP_OP_GET_OBJECT_INFO) c.stop = 1;
         };
       },
       CAMPTP_E_STOPPED, {}},
      {"stopped after the first chunk", stopAt(kChunk), CAMPTP_E_STOPPED, {}},
      {"stopped in the middle", stopAt(5 * kChunk), CAMPTP_E_STOPPED, {}},
      {"stopped after the last byte", stopAt(kSize), CAMPTP_E_STOPPED, {}},
      {"the camera refuses the object info",
       [](Case& c) {
         c.cam.spoil = [](uint16_t op, uint8_t* out, uint32_t, uint32_t*) {
           if (op == CAMPTP_OP_GET_OBJECT_INFO) out[0] = 0x09;  // 0x2009 Invalid ObjectHandle
         };
       },
       CAM_DEVICE_RESULT(0x2009), {}},
      {"the camera sends fewer bytes than announced", shortChunks, E_CAM_MALFORMED, {}},
      {"one byte a chunk, slowly: the deadline passes",
       [](Case& c) {
         c.options.deadlineMs = 200;
         c.cam.spoil = [](uint16_t op, uint8_t*, uint32_t, uint32_t* actual) {
           if (op != CAMPTP_OP_GET_PARTIAL_OBJECT) return;
           *actual = CAM_RESPONSE_HEADER_SIZE + 1;
           std::this_thread::sleep_for(std::chrono::milliseconds(2));
         };
       },
       CAMPTP_E_DEADLINE, {}},
      {"the directory is missing", [](Case& c) { c.directory = Utf8(c.d.dir / "missing"); },
       CAMPTP_E_PATH_NOT_FOUND, {}, "", Where::kInProcess, 0},  // the camera is not asked
      {"the directory is a file",
       [](Case& c) { c.d.Write("a file", "x"), c.directory = Utf8(c.d.dir / "a file"); },
       CAMPTP_E_NOT_A_DIRECTORY, {"a file"}, "", Where::kInProcess, 0},
      {"a file of the name exists", existing, CAMPTP_E_FILE_EXISTS, {kFile}, "mine", Where::kInProcess, 1},
      {"overwriting, the camera sends too few bytes",
       [=](Case& c) { overwrite(c), shortChunks(c); }, E_CAM_MALFORMED, {kFile}, "mine"},
      {"overwriting, stopped after the last byte", [=](Case& c) { overwrite(c), stopAt(kSize)(c); },
       CAMPTP_E_STOPPED, {kFile}, "mine"},
      {"overwriting", overwrite, S_OK, {kFile}},
      {"a file of the name made during the download",
       [](Case& c) { c.onProgress = [&c](uint64_t done, uint64_t) { if (done == kChunk) c.d.Write(kFile, "theirs"); }; },
       CAMPTP_E_FILE_EXISTS, {kFile}, "theirs"},
      {"a file of the name made during the download, overwriting",
       [](Case& c) {
         c.options.flags = CAMPTP_DOWNLOAD_OVERWRITE;
         c.onProgress = [&c](uint64_t done, uint64_t) { if (done == kChunk) c.d.Write(kFile, "theirs"); };
       },
       S_OK, {kFile}},
      {"a reserved name with a space before its extension", [](Case& c) { c.Rename("NUL .txt"); }, S_OK,
       {"_NUL .txt"}},
      {"a reserved console name", [](Case& c) { c.Rename("CONIN$"); }, S_OK, {"_CONIN$"}},
      {"a reserved name with a superscript digit", [](Case& c) { c.Rename("com\xC2\xB9.jpg"); }, S_OK,
       {"_com\xC2\xB9.jpg"}},
      {"a name whose cut ends in a space", [](Case& c) { c.Rename(std::string(199, 'x') + " yyyyyy"); },
       S_OK, {std::string(199, 'x') + "_"}},
      {"a stale temporary of a dead process", [dead](Case& c) { Stale(c.d, dead); }, S_OK, {kFile}},
      {"a fresh temporary of a dead process", [dead](Case& c) { c.d.Write(dead, "x"); }, S_OK,
       {kFile, dead}},
      {"names like a temporary's",
       [](Case& c) {
         for (const char* n : {".camptp-x-0.part", ".camptp--0.part", "camptp-12-0.part", ".camptp-0-0.part",
                               ".camptp-4294967292-0.part"})
           Stale(c.d, n);
       },
       S_OK, {kFile, ".camptp-x-0.part", ".camptp--0.part", "camptp-12-0.part", ".camptp-0-0.part",
              ".camptp-4294967292-0.part"}},
  };
#if !defined(_WIN32)
  const std::string parents = TemporaryName(static_cast<uint32_t>(getppid()), 0);
  rows.push_back({"a stale temporary of a live process", [parents](Case& c) { Stale(c.d, parents); }, S_OK,
                  {kFile, parents}});
  rows.push_back({"the disk is full (a tmpfs of 8 KiB)",
                  [](Case& c) {
                    c.listInChild = true;
                    c.inChild = [&c] { return MountTmpfs(c.d.dir, 0, "size=8k"); };
                  },
                  CAMPTP_E_DISK_FULL, {}, "", Where::kChildAsRoot, 1});  // full before a byte is asked
  rows.push_back({"the medium is read-only (a read-only tmpfs)",
                  [](Case& c) {
                    c.listInChild = true;
                    c.inChild = [&c] { return MountTmpfs(c.d.dir, MS_RDONLY, "size=64k"); };
                  },
                  CAMPTP_E_WRITE_PROTECTED, {}, "", Where::kChildAsRoot});
  rows.push_back({"no permission to write the directory",
                  [](Case& c) {
                    c.inChild = [&c] {
                      if (geteuid() == 0) return setgid(65534) == 0 && setuid(65534) == 0;
                      fs::permissions(c.d.dir, fs::perms::owner_write, fs::perm_options::remove);
                      return true;
                    };
                  },
                  CAMPTP_E_ACCESS_DENIED, {}, "", Where::kChild});
  rows.push_back({"a file size limit (ulimit -f, SIGXFSZ ignored)",
                  [](Case& c) {
                    c.inChild = [] {
                      signal(SIGXFSZ, SIG_IGN);
                      const rlimit limit = {4096, 4096};
                      return setrlimit(RLIMIT_FSIZE, &limit) == 0;
                    };
                  },
                  CAMPTP_E_FILE_SYSTEM_LIMIT, {}, "", Where::kChild});  // at once where room can be reserved
#else
  // Windows ignores the read-only attribute of a directory (it marks folders that Explorer
  // customises), and so does Wine: the download goes ahead.
  rows.push_back({"a directory with the read-only attribute",
                  [](Case& c) { ASSERT_TRUE(SetFileAttributesW(c.d.dir.c_str(), FILE_ATTRIBUTE_READONLY)); },
                  S_OK, {kFile}});
  // What the file system refuses, in directories wine_refusals.sh made on Linux (their
  // Windows paths in these variables; a row whose variable is not set is left out).
  const auto prepared = [](const char* variable, const char* name, HRESULT expected) {
    const char* at = std::getenv(variable);
    if (!at || !*at) return std::vector<Row>{};
    const std::string where = at;
    return std::vector<Row>{{name, [where](Case& c) { c.directory = where, c.listed = Path(where); },
                             expected, {}}};
  };
  // Wine reports a read-only mount (EROFS) as access denied, where Windows says the medium
  // is write-protected: under Wine the row expects Wine's word.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  for (const auto& more : {prepared("CAMPTP_TEST_FULL_DIRECTORY", "the disk is full (a tmpfs of 8 KiB)",
                                    CAMPTP_E_DISK_FULL),
                           prepared("CAMPTP_TEST_READ_ONLY_DIRECTORY", "the medium is read-only (a read-only tmpfs)",
                                    wine ? CAMPTP_E_ACCESS_DENIED : CAMPTP_E_WRITE_PROTECTED),
                           prepared("CAMPTP_TEST_DENIED_DIRECTORY",
                                    "no permission to write the directory (an immutable one)",
                                    CAMPTP_E_ACCESS_DENIED)})
    rows.insert(rows.end(), more.begin(), more.end());
#endif
  return rows;
}

TEST(PtpDownloadTable, EachStepRefusedOrInterruptedLeavesOnlyWhatItSays) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    Case c;
    row.prepare(c);
    HRESULT hr = E_FAIL;
    uint32_t exchanges = 0;
    std::set<std::string> names;
    const auto start = std::chrono::steady_clock::now();
    if (row.where == Where::kInProcess) {
      hr = c.Download();
      exchanges = c.cam.camera.exchanges;
      names = c.listed.empty() ? c.d.Names() : c.d.Names(c.listed);
    } else {
#if !defined(_WIN32)
      if (row.where == Where::kChildAsRoot && geteuid() != 0) {
        std::printf("  %-60s skipped: needs root\n", row.name);
        continue;
      }
      const std::string problem = InChild(c, hr, exchanges, names);
      if (problem == "skip") {
        std::printf("  %-60s skipped: the child could not set it up\n", row.name);
        continue;
      }
      ASSERT_EQ(problem, "");
#endif
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  %-60s %-26s %s\n", row.name, CamPtpResultName(hr), Join(names).c_str());
    EXPECT_EQ(hr, row.expected) << CamPtpResultName(hr) << ", not " << CamPtpResultName(row.expected);
    EXPECT_EQ(names, row.left);
    EXPECT_LE(exchanges, row.exchanges);
    if (names.count(kFile) && row.where == Where::kInProcess) {
      EXPECT_EQ(c.d.Read(kFile), row.kept.empty() ? Contents(kObject, kSize) : row.kept);
    }
    EXPECT_LT(seconds, 10.0);  // the deadline's row ends near its 200 ms, far from 20 s
    EXPECT_TRUE(c.session.GuardsIntact());
  }
}

#if !defined(_WIN32)
// A process killed in the middle of a download: where the file had no name, nothing is
// left; where it had a temporary one (no nameless files on this file system), the next
// download removes it once it is stale.
TEST(PtpDownloadTable, AKilledDownloadLeavesNothingOrWhatTheNextOneRemoves) {
  Case c;
  c.onProgress = [](uint64_t done, uint64_t) {
    if (done >= 3 * kChunk) kill(getpid(), SIGKILL);
  };
  const pid_t pid = fork();
  if (pid == 0) {
    c.Download();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::set<std::string> left = c.d.Names();
  std::printf("  killed: %s\n", Join(left).c_str());
  for (const std::string& name : left) {
    EXPECT_EQ(name.rfind(".camptp-" + std::to_string(pid) + "-", 0), 0u) << name;
    Backdate(c.d.dir / name);
  }
  c.onProgress = nullptr;
  EXPECT_EQ(c.Download(), S_OK);
  EXPECT_EQ(c.d.Names(), (std::set<std::string>{kFile}));
}
#endif

}  // namespace
