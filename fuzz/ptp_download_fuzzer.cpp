// camptp_download_to_directory against a camera whose every answer comes from the input,
// into a real directory: the object's name (any UTF-16 units), its announced size, and for
// each GetObjectInfo, GetPartialObject and GetObject what the camera does (the bytes
// asked, more or fewer, a refusal, GetPartialObject not supported, a failed escape, a
// count that is not the bytes sent), with the host's flags, chunk size, buffer and path
// buffer. Beyond "no crash" (AddressSanitizer: every buffer is a block of exactly its
// recorded size), after every call:
//   - nothing was made outside the directory (its parent holds only it, and it holds no
//     directory), and no temporary file is left;
//   - on S_OK the directory holds what it held and one file more, or the old one replaced
//     only with CAMPTP_DOWNLOAD_OVERWRITE: the final name, which is the object's safe name
//     (camptp_safe_file_name), holding exactly the object's bytes; the path copied out is
//     the directory, the separator and that name, cut to the buffer; the progress callback
//     was told bytes so far that never shrank, of the announced total, ending at it;
//   - on any failure every file is as it was, byte for byte, no file of the final name was
//     made, and the path buffer is untouched.
//
// Input: flags (Flags below), the path buffer's size, the chunk size (16 bits), the long
// response buffer (30 + 16 x byte), the handle, the announced size (16 bits), the name
// (a unit count, then the units), then one step per escape call (Step below; past the
// input's end every answer is honest).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "camptp.h"
#include "core/single_exit.h"
#include "ptp/datasets.h"
#include "testing/escape_double.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

enum Flags : uint8_t {
  kOverwrite = 1,        // CAMPTP_DOWNLOAD_OVERWRITE
  kFinalExists = 2,      // a file of the final name is there before the call
  kNoDirectory = 4,      // the directory named does not exist
  kUnknownFlag = 8,      // a flag bit the call does not know
  kNoPathBuffer = 16,    // pathOut null
};

// What the camera does for one escape call.
enum Step : uint8_t {
  kHonest,          // the bytes asked (GetObjectInfo: the dataset)
  kMore,            // the bytes asked and (next byte + 1) more
  kFewer,           // (next byte + 1) fewer bytes than asked
  kNotSupported,    // response code 0x2005
  kRefused,         // response code 0x2009 (Invalid ObjectHandle)
  kEscapeFails,     // Escape returns E_FAIL
  kFalse,           // Escape returns S_FALSE
  kWrongCount,      // the bytes asked, but the count reported is 30 + next byte
  kSteps
};

constexpr int kMostCalls = 64;  // then the escape fails: every download ends
constexpr uint32_t kNotSupportedCode = 0x2005;

// The harness's own loops over bytes, left out of the fuzzer's tracing (they tell it
// nothing about the SDK) and kept out of line.
#define UNTRACED __attribute__((no_sanitize("coverage"), noinline))

// The object's bytes from `offset` on.
UNTRACED void Content(uint64_t offset, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((offset + i) * 131 + 7);
}

void Put(std::vector<uint8_t>& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Le(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FuzzedCamera : public camsdk_test::EscapeDouble<FuzzedCamera> {
 public:
  FuzzedCamera(Reader& script, std::vector<uint8_t> objectInfo, uint32_t size)
      : script_(script), objectInfo_(std::move(objectInfo)), size_(size) {}

  HRESULT OnEscape(uint32_t, uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                   uint32_t* actual) {
    Require(inSize >= 38);
    if (++calls_ > kMostCalls) return E_FAIL;
    const uint16_t op = static_cast<uint16_t>(in[0] | in[1] << 8);
    auto param = [&](int i) {
      const uint8_t* p = in + 10 + 4 * i;
      return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    };
    const uint8_t step = script_.more() ? static_cast<uint8_t>(script_.Byte() % kSteps) : kHonest;
    const uint32_t by = (step == kMore || step == kFewer || step == kWrongCount) ? script_.Byte() : 0;
    if (step == kEscapeFails) return E_FAIL;

    std::vector<uint8_t> data;
    if (op == CAMPTP_OP_GET_OBJECT_INFO) {
      data = objectInfo_;
    } else {
      const uint64_t offset = op == CAMPTP_OP_GET_PARTIAL_OBJECT ? param(1) : 0;
      const uint64_t asked = op == CAMPTP_OP_GET_PARTIAL_OBJECT ? param(2) : size_;
      const uint64_t left = offset < size_ ? size_ - offset : 0;
      uint64_t n = asked < left ? asked : left;
      if (step == kMore) n += by + 1;
      if (step == kFewer) n = n > by + 1 ? n - (by + 1) : 0;
      data.resize(n < outSize ? n : outSize);
      Content(offset, data.size(), data.data());
    }
    const uint16_t code = step == kNotSupported ? kNotSupportedCode : step == kRefused ? 0x2009 : 0x2001;
    std::vector<uint8_t> answer(30, 0);
    answer[0] = static_cast<uint8_t>(code);
    answer[1] = static_cast<uint8_t>(code >> 8);
    answer.insert(answer.end(), data.begin(), data.end());
    const uint32_t copied = CopyAnswer(answer, out, outSize);
    *actual = step == kWrongCount ? 30 + by : copied;
    return step == kFalse ? S_FALSE : S_OK;
  }

 private:
  Reader& script_;
  std::vector<uint8_t> objectInfo_;
  uint32_t size_;
  int calls_ = 0;
};

// An ObjectInfo of `size` bytes named by `units` (PTP's string: a count with the NUL,
// then the units), with empty dates and keywords.
std::vector<uint8_t> ObjectInfo(uint32_t size, const std::vector<uint16_t>& units) {
  std::vector<uint8_t> b;
  Put(b, 0x00010001, 4);  // storage
  Put(b, 0x3801, 2);      // format
  Put(b, 0, 2);
  Put(b, size, 4);
  b.resize(52, 0);
  if (units.empty()) {
    b.push_back(0);
  } else {
    b.push_back(static_cast<uint8_t>(units.size() + 1));
    for (uint16_t u : units) Put(b, u, 2);
    Put(b, 0, 2);
  }
  b.insert(b.end(), {0, 0, 0});  // capture date, modification date, keywords
  return b;
}

// What `directory` holds, by name: each file's bytes ("\0dir" for anything else).
std::map<std::string, std::string> Entries(const std::string& directory) {
  std::map<std::string, std::string> entries;
  DIR* d = opendir(directory.c_str());
  Require(d != nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      entries[name] = std::string("\0dir", 4);
      continue;
    }
    std::string& bytes = entries[name];
    bytes.resize(static_cast<size_t>(st.st_size));
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  closedir(d);
  return entries;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What the progress callback was told: after each chunk, bytes so far that never shrink,
// never past the announced total.
struct Progress {
  uint64_t done = 0, total = 0;
  int calls = 0;
  static void Tell(void* context, uint64_t done, uint64_t total) {
    auto& p = *static_cast<Progress*>(context);
    Require(done >= p.done && done <= total && (p.calls == 0 || total == p.total));
    p.done = done;
    p.total = total;
    ++p.calls;
  }
};

// The sandbox: a directory of the run's own, and the download directory in it, with one
// bystander file; removed at the run's end (libFuzzer may end the process without
// destroying statics, so a sandbox kept for every run would be left behind).
struct Sandbox {
  std::string root, directory;
  Sandbox() {
    // In memory where the machine has it: the files cost more than the call otherwise.
    const char* tmp = std::getenv("TMPDIR");
    struct stat st;
    const char* base = tmp && *tmp ? tmp : stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/camptp-download-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    directory = root + "/d";
    Require(mkdir(directory.c_str(), 0700) == 0);
    WriteFile(directory + "/keep", "a file of the host's");
  }
  ~Sandbox() {
    Empty();
    rmdir(directory.c_str());
    rmdir(root.c_str());
  }
  void Empty() {
    for (const auto& entry : Entries(directory)) unlink((directory + "/" + entry.first).c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Sandbox sandbox;
  Reader in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t pathChoice = in.Byte();
  const uint32_t pathSize = pathChoice == 0xFF ? 4096 : pathChoice;
  const uint32_t chunkSize = in.Le(2);
  const uint32_t longResponseSize = 30 + 16u * in.Byte();
  const uint32_t handle = in.Byte();
  const uint32_t objectSize = in.Le(2);
  std::vector<uint16_t> units(in.Byte() % 64);
  for (uint16_t& u : units) u = static_cast<uint16_t>(in.Le(2));
  const std::vector<uint8_t> objectInfo = ObjectInfo(objectSize, units);

  // The final name, as the camera's name decodes and is made safe.
  CamPtpObjectInfo info = {};
  const camsdk::ByteReader infoBytes(objectInfo.data(), objectInfo.size());
  Require(camsdk::RunOperation([&] { camptp::DecodeObjectInfo(infoBytes, info); return S_OK; }) == S_OK);
  char safe[256];
  Require(camptp_safe_file_name(info.filename, handle, safe, sizeof safe) == S_OK);
  const std::string finalName = safe;
  if (flags & kFinalExists) WriteFile(sandbox.directory + "/" + finalName, "the old file");
  const std::map<std::string, std::string> before = Entries(sandbox.directory);

  FuzzedCamera camera(in, objectInfo, objectSize);
  std::vector<uint8_t> shortCommand(293), shortResponse(287), longCommand(38), longResponse(longResponseSize);
  CamSession session = {};
  session.device = camera.device();
  session.shortCommand = shortCommand.data();
  session.shortCommandSize = 293;
  session.shortResponse = shortResponse.data();
  session.shortResponseSize = 287;
  session.longCommand = longCommand.data();
  session.longCommandSize = 38;
  session.longResponse = longResponse.data();
  session.longResponseSize = longResponseSize;

  const std::string directory = (flags & kNoDirectory) ? sandbox.directory + "/missing" : sandbox.directory;
  const uint32_t callFlags = ((flags & kOverwrite) ? CAMPTP_DOWNLOAD_OVERWRITE : 0) | ((flags & kUnknownFlag) ? 2 : 0);
  std::vector<char> path(pathSize, '\xA5');
  char* pathOut = (flags & kNoPathBuffer) ? nullptr : path.data();
  Progress progress;
  const HRESULT hr = camptp_download_to_directory(&session, handle, directory.c_str(), callFlags, chunkSize,
                                                  &Progress::Tell, &progress, pathOut, pathSize);
  Require(progress.total == objectSize || progress.calls == 0);

  // Nothing outside the directory, nothing but files in it, no temporary file left.
  const std::map<std::string, std::string> outside = Entries(sandbox.root);
  Require(outside.size() == 1 && outside.count("d") == 1);
  const std::map<std::string, std::string> after = Entries(sandbox.directory);
  for (const auto& [name, bytes] : after)
    Require(name.rfind(".camptp-", 0) != 0 && bytes != std::string("\0dir", 4));

  if (hr != S_OK) {
    Require(after == before);
    Require(path == std::vector<char>(pathSize, '\xA5'));
    if (flags & (kUnknownFlag)) Require(hr == E_INVALIDARG);
    else if (flags & kNoDirectory) Require(hr == CAMPTP_E_PATH_NOT_FOUND);
    return 0;
  }
  Require(!(flags & (kUnknownFlag | kNoDirectory)));
  Require(!(flags & kFinalExists) || (flags & kOverwrite));
  std::string object(objectSize, '\0');
  Content(0, objectSize, reinterpret_cast<uint8_t*>(object.data()));
  std::map<std::string, std::string> expected = before;
  expected[finalName] = object;
  Require(after == expected);
  Require(progress.done == objectSize && (objectSize == 0 || progress.calls > 0));
  if (pathOut && pathSize > 0) {
    const std::string full = sandbox.directory + "/" + finalName;
    const size_t n = full.size() < pathSize - 1 ? full.size() : pathSize - 1;
    Require(std::memcmp(path.data(), full.data(), n) == 0 && path[n] == '\0');
  }
  return 0;
}
