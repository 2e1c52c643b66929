// Downloads: every byte equal to the object's contents (computed here on their own) at
// every chunk size, the camera without GetPartialObject, a camera that lies about the
// size, a sink that stops, and the file a download into a directory leaves (or not).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <thread>
#include <set>

#include "camptpip.h"
#include "directory_fixture.h"
#include "ptp_fixture.h"
#include "sim/ptpip/ptpip_responder.h"

namespace {

using namespace camptp_test;
namespace fs = std::filesystem;

// The expected name object-100 in HostileNamesStayInTheDirectory contains this handle in decimal,
// so a new value here needs that row changed too.
constexpr uint32_t kSmall = 100;          // a test's own object
constexpr uint64_t kSmallSize = 10'007;   // a prime: no chunk size divides it

// Appends the object, so it is files.back() right afterwards, and HostileNamesStayInTheDirectory
// renames it through that. When a responder is serving the camera, hold its lock around the call.
void AddSmallObject(camsim::SimCamera& camera, uint64_t size = kSmallSize) {
  camera.state.files.push_back({"JPG", 0, size, "SMALL.JPG", "640x480", kSmall, "20240301T000000"});
}

// What the latest download reported as its progress.
struct Progress {
  uint64_t done = 0, total = 0;
  uint32_t calls = 0;
  // The context is ignored and the figures go to the shared record, because Download passes the
  // ContentCheck as the one context for both callbacks.
  static void Tell(void*, uint64_t done, uint64_t total) {
    Progress& self = Last();
    self.done = done, self.total = total, ++self.calls;
  }
  // A single record for the whole process. Download clears it first, so the figures belong to the
  // latest call made through Download; two such downloads at once would mix theirs.
  static Progress& Last() {
    static Progress last;
    return last;
  }
};

// The caller sets check.handle first, since the handle picks both the object to fetch and the
// bytes the sink expects.
HRESULT Download(CamSession* s, ContentCheck& check, uint32_t chunk) {
  Progress::Last() = {};
  return camptp_download(s, check.handle, chunk, ContentCheck::Sink, Progress::Tell, &check);
}

TEST(PtpDownload, EveryChunkSizeGivesTheObjectsBytes) {
  SpoiledCamera c;
  AddSmallObject(c.camera);
  TestSession session(c.device(), Buffers(kSmallSize));
  // The sizes put the end of the object in different places: 10006 leaves a last chunk of 1 byte,
  // 10005 leaves 2, 5003 gives two full chunks and 1 byte, and 1000 gives ten full chunks and 7
  // bytes. The long buffer holds the whole object, so it cuts none of these sizes down.
  for (uint32_t chunk : {uint32_t{kSmallSize - 1}, uint32_t{kSmallSize - 2}, uint32_t{kSmallSize / 2},
                         4096u, 1000u, 7u, 2u, 1u}) {
    SCOPED_TRACE(chunk);
    ContentCheck check;
    check.handle = kSmall;
    const uint32_t before = c.camera.exchanges;
    ASSERT_EQ(Download(session.get(), check, chunk), S_OK);
    EXPECT_EQ(check.received, kSmallSize);
    EXPECT_EQ(check.mismatches, 0u);
    EXPECT_LE(check.largest, chunk);
    // The object's size divided by the chunk, rounded up: 4096 gives (10007 + 4095) / 4096 = 3,
    // and 1000 gives 11.
    EXPECT_EQ(check.chunks, (kSmallSize + chunk - 1) / chunk);
    EXPECT_EQ(Progress::Last().done, kSmallSize);
    EXPECT_EQ(Progress::Last().total, kSmallSize);
    // One progress report for each chunk the sink received, and none for the ObjectInfo request.
    EXPECT_EQ(Progress::Last().calls, check.chunks);
    // GetObjectInfo, then the chunks; one request more only when the last chunk had no
    // room to ask beyond the end (a chunk of 1).
    EXPECT_EQ(c.camera.exchanges - before, 1 + check.chunks + (chunk == 1 ? 1 : 0));
  }
}

TEST(PtpDownload, ChunksFitTheLongResponseBuffer) {
  SpoiledCamera c;
  AddSmallObject(c.camera);
  TestSession session(c.device(), Buffers(4096));
  // Zero asks for the largest chunk the buffer allows, and sizes beyond the buffer are cut down to
  // it, so all three runs use chunks of 4096.
  for (uint32_t asked : {0u, 4097u, 1u << 30}) {
    ContentCheck check;
    check.handle = kSmall;
    ASSERT_EQ(Download(session.get(), check, asked), S_OK);
    EXPECT_EQ(check.largest, 4096u);
    EXPECT_EQ(check.mismatches, 0u);
    // After two chunks of 4096, 1815 bytes remain and the last request asks for 1816. A camera
    // holding more than it announced would show it by filling that extra byte.
    EXPECT_EQ(c.camera.lastCommand.params[2], kSmallSize % 4096 + 1);  // one beyond the end
  }
  // Full chunks end exactly at the end of the long buffer, so a write one byte too far would land
  // in the guard bytes.
  EXPECT_TRUE(session.GuardsIntact());
}

TEST(PtpDownload, AnEmptyObjectDownloadsNothing) {
  SpoiledCamera c;
  AddSmallObject(c.camera, 0);
  TestSession session(c.device(), Buffers(4096));
  ContentCheck check;
  check.handle = kSmall;
  EXPECT_EQ(Download(session.get(), check, 0), S_OK);
  // Success without a single call of the sink: a sink that creates something on its first chunk
  // gets no chance to do so here.
  EXPECT_EQ(check.chunks, 0u);
}

// GetObject's one answer reaches the sink in chunks of the size asked, as GetPartialObject's
// do: a sink whose buffer holds chunkSize bytes never gets more (an object of 353 bytes in
// chunks of 114 once came as one chunk).
TEST(PtpDownload, ACameraWithoutPartialObjectsGivesTheWholeObjectInChunks) {
  struct Case {
    uint64_t size;
    uint32_t chunk, chunks;
  } cases[] = {{353, 114, 4}, {kSmallSize, 100, 101}, {kSmallSize, 0, 1}, {kSmallSize, kSmallSize, 1},
               {228, 114, 2}, {1, 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.size << " bytes in chunks of " << k.chunk);
    SpoiledCamera c;
    c.camera.state.partialObjects = false;
    AddSmallObject(c.camera, k.size);
    TestSession fits(c.device(), Buffers(kSmallSize));
    ContentCheck check;
    check.handle = kSmall;
    ASSERT_EQ(Download(fits.get(), check, k.chunk), S_OK);
    EXPECT_EQ(check.chunks, k.chunks);
    EXPECT_LE(check.largest, k.chunk == 0 ? kSmallSize : k.chunk);
    EXPECT_EQ(check.received, k.size);
    EXPECT_EQ(check.mismatches, 0u);
    EXPECT_EQ(Progress::Last().calls, k.chunks);
    EXPECT_EQ(Progress::Last().done, k.size);
    EXPECT_EQ(c.camera.lastCommand.opCode, CAMPTP_OP_GET_OBJECT);
  }
  SpoiledCamera c;
  c.camera.state.partialObjects = false;
  AddSmallObject(c.camera);
  TestSession tooSmall(c.device(), Buffers(kSmallSize - 1));
  ContentCheck none;
  none.handle = kSmall;
  EXPECT_EQ(Download(tooSmall.get(), none, 0), CAMPTP_E_TOO_LARGE);
  EXPECT_EQ(none.chunks, 0u);
  // The sink stops it between the chunks of the one answer.
  TestSession fits(c.device(), Buffers(kSmallSize));
  ContentCheck stopping;
  stopping.handle = kSmall;
  stopping.stopAfter = 3;
  EXPECT_EQ(Download(fits.get(), stopping, 1000), CAMPTP_E_STOPPED);
  EXPECT_EQ(stopping.chunks, 3u);
}

TEST(PtpDownload, TheSinkStopsIt) {
  SpoiledCamera c;
  AddSmallObject(c.camera);
  TestSession session(c.device(), Buffers(1000));
  ContentCheck check;
  check.handle = kSmall;
  // The sink refuses its second chunk. That chunk is still counted, which is why two are expected
  // below.
  check.stopAfter = 2;
  const uint32_t before = c.camera.exchanges;
  EXPECT_EQ(Download(session.get(), check, 0), CAMPTP_E_STOPPED);
  EXPECT_EQ(check.chunks, 2u);
  // One GetObjectInfo and two chunks of 1000 bytes.
  EXPECT_EQ(c.camera.exchanges - before, 3u);  // nothing asked after the refused chunk
}

// The options record: its size is checked, null means every field 0, and its stop flag
// and deadline end a download to a sink as they end one into a directory.
TEST(PtpDownload, TheOptionsRecord) {
  SpoiledCamera c;
  AddSmallObject(c.camera);
  TestSession session(c.device(), Buffers(1000));
  ContentCheck check;
  check.handle = kSmall;
  // A null record: a null context, and chunks as large as the buffer holds.
  const CamPtpSink nullContext = [](void* context, const uint8_t*, uint32_t size) { return context || size > 1000 ? 1 : 0; };
  EXPECT_EQ(camptp_download_ex(session.get(), kSmall, nullptr, nullContext), S_OK);
  int32_t stop = 0;
  CamPtpDownloadOptions options = {sizeof options, 0, 100, 0, Progress::Tell, &check, &stop};
  const uint32_t before = c.camera.exchanges;
  for (uint32_t size : {0u, 4u, uint32_t{sizeof options} - 8, uint32_t{sizeof options} + 8}) {
    options.size = size;
    EXPECT_EQ(camptp_download_ex(session.get(), kSmall, &options, ContentCheck::Sink), E_INVALIDARG) << size;
  }
  options.size = sizeof options;
  options.flags = CAMPTP_DOWNLOAD_OVERWRITE;  // a directory's flag
  EXPECT_EQ(camptp_download_ex(session.get(), kSmall, &options, ContentCheck::Sink), E_INVALIDARG);
  EXPECT_EQ(c.camera.exchanges, before);  // nothing sent for a refused record
  options.flags = 0;
  ASSERT_EQ(camptp_download_ex(session.get(), kSmall, &options, ContentCheck::Sink), S_OK);
  EXPECT_EQ(check.received, kSmallSize);
  EXPECT_EQ(check.largest, 100u);
  EXPECT_EQ(check.mismatches, 0u);
  stop = 1;
  EXPECT_EQ(camptp_download_ex(session.get(), kSmall, &options, ContentCheck::Sink), CAMPTP_E_STOPPED);
  stop = 0;
  // A deadline that has passed by the first chunk: the object's info is asked, no chunk.
  options.deadlineMs = 1;
  c.spoil = [](uint16_t op, uint8_t*, uint32_t, uint32_t*) {
    if (op == CAMPTP_OP_GET_OBJECT_INFO) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  ContentCheck late;
  late.handle = kSmall;
  options.context = &late;
  EXPECT_EQ(camptp_download_ex(session.get(), kSmall, &options, ContentCheck::Sink), CAMPTP_E_DEADLINE);
  EXPECT_EQ(late.chunks, 0u);
}

// A camera whose ObjectInfo lies about the size, or whose chunks hold more than asked.
TEST(PtpDownload, ACameraThatLiesAboutTheSize) {
  struct Case {
    const char* name;
    bool partial;
    int64_t announcedChange;  // added to the size ObjectInfo announces
    bool chunkOneMore;        // a GetPartialObject answer one byte longer than asked
  } cases[] = {
      {"announces one byte more", true, +1, false},
      {"announces one byte fewer", true, -1, false},
      {"announces half", true, -static_cast<int64_t>(kSmallSize / 2), false},
      {"a chunk longer than asked", true, 0, true},
      {"announces more, whole object", false, +1, false},
      {"announces fewer, whole object", false, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SpoiledCamera c;
    c.camera.state.partialObjects = k.partial;
    AddSmallObject(c.camera);
    // Alters the camera's answer in the buffer. Captures by reference, so k has to outlive the
    // camera's use of the hook, which it does within one round of the loop.
    c.spoil = [&](uint16_t op, uint8_t* out, uint32_t outSize, uint32_t* actual) {
      if (op == CAMPTP_OP_GET_OBJECT_INFO) {  // the size, at offset 8 of the read data
        // The read data starts at byte 30 of the buffer, so offset 8 is byte 38, low byte first.
        // Two bytes are enough because the announced sizes run from 5004 to 10008: 10007 is
        // 0x2717, and one more gives 0x18 here and 0x27 in the next byte.
        out[38] = static_cast<uint8_t>(kSmallSize + k.announcedChange);
        out[39] = static_cast<uint8_t>((kSmallSize + k.announcedChange) >> 8);
      }
      // A count above 30 means the answer carries data after its header. The check against outSize
      // keeps the raised count within the buffer.
      if (op == CAMPTP_OP_GET_PARTIAL_OBJECT && k.chunkOneMore && *actual > 30 && *actual < outSize)
        ++*actual;
    };
    // Twice the object's size, so the answers have room to spare and the result comes from the
    // size mismatch, not from a buffer that is too small.
    TestSession session(c.device(), Buffers(2 * kSmallSize));
    ContentCheck check;
    check.handle = kSmall;
    EXPECT_EQ(Download(session.get(), check, 4096), E_CAM_MALFORMED);
    // Chunks may reach the sink before the lie shows, so what arrived is bounded by the object's
    // real size and not required to be zero.
    EXPECT_LE(check.received, kSmallSize);
  }
}

// --- Over PTP/IP ---------------------------------------------------------------------

struct Served {
  // The responder is built from references to camera and lock, so both are declared before it;
  // members are destroyed in reverse order, which ends the responder first.
  camsim::SimCamera camera;
  std::mutex lock;
  camsim::Responder responder{camera, lock};
  CamPtpIp* transport = nullptr;
  // Port 0 leaves the choice to the system, and the port really bound is read back for the
  // address. A constructor cannot use gtest's ASSERT macros, so a failure is recorded and the test
  // body still runs.
  Served() {
    std::string error;
    if (!responder.Start("127.0.0.1", 0, error)) ADD_FAILURE() << error;
    const std::string address = "127.0.0.1:" + std::to_string(responder.port());
    EXPECT_EQ(camptpip_connect(address.c_str(), 0, &transport), S_OK);
  }
  // Runs before the members are destroyed, so the client side closes while the responder still
  // exists.
  ~Served() { camptpip_close(transport); }
  // Belongs to the transport, so a session using it must end before the Served does. Declaring the
  // Served first in a test gives that order.
  void* device() { return camptpip_device(transport); }
};

TEST(PtpOverPtpIp, EveryObjectAtChunkSizesFromOneByteLessThanItDown) {
  Served net;
  std::vector<camsim::SimFile> files;
  {
    // The responder shares this camera, so the list is copied under the lock, which is released
    // before the downloads begin.
    std::lock_guard<std::mutex> hold(net.lock);
    files = net.camera.state.files;
  }
  constexpr uint32_t kLargestBuffer = 32u << 20;
  for (const camsim::SimFile& file : files) {
    std::vector<uint32_t> chunks = {4u << 20, 65536, 4099};
    // One byte less than the object forces a second request for a single byte. It is left out
    // where the session's buffer would have to exceed 32 MiB.
    if (file.value64 - 1 <= kLargestBuffer) chunks.insert(chunks.begin(), static_cast<uint32_t>(file.value64 - 1));
    if (file.value64 > kLargestBuffer) chunks = {4u << 20};  // the movies: the 412 MB one has a test of its own
    for (uint32_t chunk : chunks) {
      // Objects above 100,000,000 bytes leave the loop here, before a buffer or session is made
      // for them.
      if (file.value64 > 100'000'000) break;
      SCOPED_TRACE(testing::Message() << file.name << " in chunks of " << chunk);
      TestSession session(net.device(), Buffers(chunk));
      ContentCheck check;
      check.handle = file.handle;
      // The chunk argument is 0, so the size under test comes from the session's long buffer.
      ASSERT_EQ(camptp_download(session.get(), file.handle, 0, ContentCheck::Sink, nullptr, &check), S_OK);
      EXPECT_EQ(check.received, file.value64);
      EXPECT_EQ(check.mismatches, 0u);
      // Holds only if the object is at least as large as the chunk; an object under 4 MiB added to
      // the simulated camera would fail here for the 4 MiB size.
      EXPECT_EQ(check.largest, chunk);
    }
  }
  // All the sessions above shared one connection, and none of them left it in a failed state.
  EXPECT_EQ(camptpip_status(net.transport), S_OK);
}

TEST(PtpOverPtpIp, CaptureAndItsEventsThenTheNewObject) {
  Served net;
  TestSession session(net.device(), Buffers());
  ASSERT_EQ(camptp_initiate_capture(session.get(), 0, 0), S_OK);
  CamPtpIpEvent added = {}, complete = {};
  // The events are read in order, ObjectAdded before CaptureComplete, and both carry the
  // transaction id of the same capture.
  ASSERT_EQ(camptpip_read_event(net.transport, &added, 2000), S_OK);
  ASSERT_EQ(camptpip_read_event(net.transport, &complete, 2000), S_OK);
  EXPECT_EQ(added.code, CAMPTP_EVENT_OBJECT_ADDED);
  EXPECT_EQ(complete.code, CAMPTP_EVENT_CAPTURE_COMPLETE);
  EXPECT_EQ(added.transactionId, complete.transactionId);
  ContentCheck check;
  // The first parameter of ObjectAdded is the new object's handle, which is all the download needs
  // to find it.
  check.handle = added.params[0];
  ASSERT_EQ(camptp_download(session.get(), check.handle, 0, ContentCheck::Sink, nullptr, &check), S_OK);
  EXPECT_GT(check.received, 0u);
  EXPECT_EQ(check.mismatches, 0u);
  uint32_t count = 0;
  ASSERT_EQ(camptp_get_num_objects(session.get(), CAMPTP_ALL_STORAGES, 0, 0, &count), S_OK);
  // The captured object is included, so this number depends on the objects the simulated camera
  // starts with.
  EXPECT_EQ(count, 6u);  // the response's parameter crossed the network
}

// --- Into a directory ----------------------------------------------------------------

HRESULT ToDirectory(CamSession* s, const Directory& d, uint32_t flags = 0, char* path = nullptr, uint32_t pathSize = 0) {
  return camptp_download_to_directory(s, kSmall, Utf8(d.dir).c_str(), flags, 1000, nullptr, nullptr, path, pathSize);
}

TEST(PtpDirectory, HostileNamesStayInTheDirectory) {
  // Separators, colons and control characters become underscores, as do leading dots and spaces
  // and trailing ones. In ../../etc/passwd the first two dots and the slash give three
  // underscores, while the later dots stay because they are inside the name. Device names such as
  // CON get an underscore in front even with an extension; COM10 is not one of them. An empty name
  // falls back to the handle.
  struct Case {
    std::string camera, file;
  } cases[] = {
      {"CAM_0001.JPG", "CAM_0001.JPG"},
      {"../../etc/passwd", "___.._etc_passwd"},
      {"..", "__"},
      {".", "_"},
      {"/abs", "_abs"},
      {"a\\b", "a_b"},
      {"C:\\x.jpg", "C__x.jpg"},
      {"C:x", "C_x"},
      {"ctl\x01\x1F\x7F.jpg", "ctl___.jpg"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"COM1.jpg", "_COM1.jpg"},
      {"COM10", "COM10"},
      {"name. ", "name__"},
      {" x", "_x"},
      {"", "object-100"},
      {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
      {std::string(300, 'a') + ".jpg", std::string(200, 'a')},  // it arrives as 254 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    Directory d;
    SpoiledCamera cam;
    AddSmallObject(cam.camera);
    cam.camera.state.files.back().name = c.camera;
    TestSession session(cam.device(), Buffers(4096));
    char path[1024];
    ASSERT_EQ(ToDirectory(session.get(), d, 0, path, sizeof path), S_OK);
    const std::string& expected = c.file;
    // Exactly one entry, so the download left no temporary file next to the result.
    EXPECT_EQ(d.Names(d.dir), (std::set<std::string>{expected}));
    EXPECT_EQ(d.Names(d.root), (std::set<std::string>{"dir"}));
    EXPECT_EQ(path, Utf8(d.dir / Path(expected)));
    EXPECT_EQ(d.Read(expected), Contents(kSmall, kSmallSize));
  }
}

TEST(PtpDirectory, AnExistingFileIsReplacedOnlyWhenAsked) {
  Directory d;
  SpoiledCamera cam;
  AddSmallObject(cam.camera);
  TestSession session(cam.device(), Buffers(4096));
  std::ofstream(d.dir / "SMALL.JPG") << "mine";
  EXPECT_EQ(ToDirectory(session.get(), d), CAMPTP_E_FILE_EXISTS);
  EXPECT_EQ(d.Read("SMALL.JPG"), "mine");
  EXPECT_EQ(d.Names(d.dir), (std::set<std::string>{"SMALL.JPG"}));
  EXPECT_EQ(ToDirectory(session.get(), d, CAMPTP_DOWNLOAD_OVERWRITE), S_OK);
  EXPECT_EQ(d.Read("SMALL.JPG"), Contents(kSmall, kSmallSize));
  EXPECT_EQ(ToDirectory(session.get(), d, 2), E_INVALIDARG);
  // A directory that is not there.
  const std::string missing = Utf8(d.root / "missing");
  EXPECT_EQ(camptp_download_to_directory(session.get(), kSmall, missing.c_str(), 0, 0, nullptr, nullptr, nullptr, 0),
            CAMPTP_E_PATH_NOT_FOUND);
}

// A directory whose name is not ASCII (on Windows: opened with the wide API, not the
// code page's).
TEST(PtpDirectory, ADirectoryNamedInUtf8) {
  Directory d;
  SpoiledCamera cam;
  AddSmallObject(cam.camera);
  cam.camera.state.files.back().name = "\xC3\xA9t\xC3\xA9.jpg";
  TestSession session(cam.device(), Buffers(4096));
  const std::string directory = Utf8(d.dir) + (fs::path::preferred_separator == '/' ? "/" : "\\") +
                                "Photos \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC";
  fs::create_directory(Path(directory));
  char path[1024];
  ASSERT_EQ(camptp_download_to_directory(session.get(), kSmall, directory.c_str(), 0, 0, nullptr, nullptr, path,
                                         sizeof path),
            S_OK);
  EXPECT_EQ(std::string(path), directory + (fs::path::preferred_separator == '/' ? "/" : "\\") + "\xC3\xA9t\xC3\xA9.jpg");
  std::ifstream in(Path(path), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Contents(kSmall, kSmallSize));
  // A directory that is not UTF-8 on Windows cannot be turned to the wide API.
#if defined(_WIN32)
  EXPECT_EQ(camptp_download_to_directory(session.get(), kSmall, "\xFF\xFE", 0, 0, nullptr, nullptr, nullptr, 0),
            E_INVALIDARG);
#endif
}

// A path longer than Windows' 260 characters: a deep directory and a name of 200 bytes.
TEST(PtpDirectory, APathBeyondTwoHundredSixtyCharacters) {
  Directory d;
  SpoiledCamera cam;
  AddSmallObject(cam.camera);
  cam.camera.state.files.back().name = std::string(196, 'n') + ".JPG";
  TestSession session(cam.device(), Buffers(4096));
  fs::path deep = d.dir;
  for (int i = 0; i < 4; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  std::error_code made;
  fs::create_directories(deep, made);
  if (made) GTEST_SKIP() << "the test cannot make a directory of " << Utf8(deep).size() << " characters here";
  char path[1024];
  ASSERT_EQ(camptp_download_to_directory(session.get(), kSmall, Utf8(deep).c_str(), 0, 0, nullptr, nullptr, path,
                                         sizeof path),
            S_OK);
  EXPECT_GT(std::string(path).size(), 460u);
  const std::string name = std::string(196, 'n') + ".JPG";
  // The library sees the file it made.
  EXPECT_EQ(camptp_download_to_directory(session.get(), kSmall, Utf8(deep).c_str(), 0, 0, nullptr, nullptr, nullptr, 0),
            CAMPTP_E_FILE_EXISTS);
  std::string bytes;
#if defined(_WIN32)
  // The C++ library's own listing stops at 260 characters here: read with the prefix.
  const std::wstring prefixed = L"\\\\?\\" + fs::absolute(deep / name).make_preferred().wstring();
  if (std::FILE* file = _wfopen(prefixed.c_str(), L"rb")) {
    for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(file);
  }
#else
  EXPECT_EQ(d.Names(deep), (std::set<std::string>{name}));
  std::ifstream in(deep / name, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
#endif
  EXPECT_EQ(bytes, Contents(kSmall, kSmallSize));
}

TEST(PtpDirectory, AFailedDownloadLeavesNoFile) {
  // The camera lies about the size (fewer bytes than announced arrive).
  Directory d;
  SpoiledCamera cam;
  AddSmallObject(cam.camera);
  cam.spoil = [](uint16_t op, uint8_t* out, uint32_t, uint32_t*) {
    // Byte 30 + 9 is the second byte of the size, so 10007 (0x2717) is announced as 10263
    // (0x2817).
    if (op == CAMPTP_OP_GET_OBJECT_INFO) out[30 + 9] += 1;  // 256 bytes more
  };
  TestSession session(cam.device(), Buffers(4096));
  EXPECT_EQ(ToDirectory(session.get(), d), E_CAM_MALFORMED);
  // Chunks had arrived before the shortfall could show, and neither a partial nor a temporary file
  // remains.
  EXPECT_TRUE(d.Names(d.dir).empty());
}

TEST(PtpDirectory, TheConnectionBrokenInTheMiddleLeavesNoFile) {
  Directory d;
  Served net;
  {
    std::lock_guard<std::mutex> hold(net.lock);
    AddSmallObject(net.camera);
  }
  TestSession session(net.device(), Buffers(4096));
  // From the second chunk on the camera closes the connection in the middle of its data.
  struct Breaker {
    Served* net;
    uint32_t chunks = 0;
    static void Tell(void* context, uint64_t, uint64_t) {
      auto& self = *static_cast<Breaker*>(context);
      // Acts on the first report alone, when one chunk is complete, so the fault meets the request
      // for the second.
      if (++self.chunks != 1) return;
      // The callback runs inside the download, so the test must not hold this lock around the
      // call: a thread cannot lock a std::mutex twice.
      std::lock_guard<std::mutex> hold(self.net->lock);
      self.net->camera.faults.network = camsim::NetworkFault::kCloseMidData;
    }
  } breaker{&net};
  EXPECT_EQ(camptp_download_to_directory(session.get(), kSmall, Utf8(d.dir).c_str(), 0, 0, Breaker::Tell,
                                         &breaker, nullptr, 0),
            CAMPTPIP_E_CLOSED);
  // The chunk that broke off was not reported as progress.
  EXPECT_EQ(breaker.chunks, 1u);
  EXPECT_TRUE(d.Names(d.dir).empty());
  // The transport keeps the failure after the download has returned it.
  EXPECT_EQ(camptpip_status(net.transport), CAMPTPIP_E_CLOSED);
}

}  // namespace

namespace {

// A download stopped while the camera stalls a chunk (it sends half of its answer, then
// nothing): the host sets the stop flag and tells the transport to give up, and the
// download ends at once with CAMPTP_E_STOPPED, not at the transport's 30 s timeout,
// leaving no file; to a sink and into a directory alike.
TEST(PtpOverPtpIp, AStopEndsAStalledChunkAtOnceAndLeavesNothing) {
  using namespace std::chrono;
  for (const bool toDirectory : {false, true}) {
    SCOPED_TRACE(toDirectory ? "into a directory" : "to a sink");
    Directory d;
    Served net;
    {
      std::lock_guard<std::mutex> hold(net.lock);
      AddSmallObject(net.camera);
    }
    ASSERT_EQ(camptpip_set_timeout(net.transport, 30000), S_OK);
    TestSession session(net.device(), Buffers(4096));
    struct Staller {
      Served* net;
      std::atomic<uint32_t> chunks{0};
      static void Tell(void* context, uint64_t, uint64_t) {
        auto& self = *static_cast<Staller*>(context);
        if (++self.chunks != 1) return;
        std::lock_guard<std::mutex> hold(self.net->lock);
        self.net->camera.faults.network = camsim::NetworkFault::kStall;
      }
      static int Sink(void*, const uint8_t*, uint32_t) { return 0; }
    } staller{&net};
    volatile int32_t stop = 0;
    CamPtpDownloadOptions options = {sizeof options, 0, 0, 0, Staller::Tell, &staller, &stop};
    steady_clock::time_point stopped;
    std::thread host([&] {
      while (staller.chunks == 0) std::this_thread::sleep_for(milliseconds(5));
      std::this_thread::sleep_for(milliseconds(300));  // the second chunk is stalled by now
      stopped = steady_clock::now();
      __atomic_store_n(&stop, 1, __ATOMIC_RELEASE);  // as another thread of a host would
      camptpip_set_cancel(net.transport, 1);
    });
    const HRESULT hr =
        toDirectory ? camptp_download_to_directory_ex(session.get(), kSmall, Utf8(d.dir).c_str(),
                                                      &options, nullptr, 0)
                    : camptp_download_ex(session.get(), kSmall, &options, Staller::Sink);
    const auto ended = steady_clock::now();
    host.join();
    EXPECT_EQ(hr, CAMPTP_E_STOPPED);
    EXPECT_LT(ended - stopped, seconds(5));
    EXPECT_EQ(staller.chunks, 1u);
    EXPECT_TRUE(d.Names(d.dir).empty());
    EXPECT_EQ(camptpip_status(net.transport), CAMPTPIP_E_CANCELLED);
    // Lowered and reconnected, the camera downloads again.
    {
      std::lock_guard<std::mutex> hold(net.lock);
      net.camera.faults.network = camsim::NetworkFault::kNone;
    }
    ASSERT_EQ(camptpip_set_cancel(net.transport, 0), S_OK);
    ASSERT_EQ(camptpip_reconnect(net.transport), S_OK);
    ContentCheck again;
    again.handle = kSmall;
    EXPECT_EQ(camptp_download(session.get(), kSmall, 0, ContentCheck::Sink, nullptr, &again), S_OK);
    EXPECT_EQ(again.received, kSmallSize);
  }
}

}  // namespace
