// The camera's pictures through camwia, against doubles of WIA's item tree, transfer,
// command and events: what is listed, what lands in the directory (and what is left
// after each fault), the tether path (take a picture, its event, its download), and at
// the end of every test each interface released exactly once and no task memory left
// (counted with an IMallocSpy, BSTRs included: the suite runs with OANOCACHE=1).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camwia.h"
#include "com_thread.h"
#include "ptp/safe_name.h"
#include "task_memory_spy.h"
#include "testing/safe_name_promises.h"
#include "wia_doubles.h"

namespace {

using wia_doubles::Item;
using wia_doubles::Manager;
using wia_doubles::platform;

// The casts are needed because literals with the top bit set are unsigned and do not fit the
// signed HRESULT. The low 16 bits carry Win32 codes: 0x4C7 is 1223, 0x50 is 80 and 0x03 is 3.
constexpr HRESULT kCancelled = static_cast<HRESULT>(0x800704C7);
constexpr HRESULT kFileExists = static_cast<HRESULT>(0x80070050);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);
const std::wstring kId = L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001";
// Must match the folders SetUp builds under the root, as Picture() and the tests append a
// backslash and an item name to it to look pictures up.
const std::wstring kFolder = L"0001\\Root\\DCIM\\100CAMERA";

// Reproducible contents that differ between pictures: with seed 1 the bytes start 1, 32, 63, and
// at i = 9 the sum 280 is masked to 24. Different seeds below 256 differ at every offset, so one
// picture's bytes cannot pass for another's.
std::string Bytes(size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
  return bytes;
}

// The first conversion only measures and the second fills the string. The length is passed
// explicitly, so an embedded NUL is converted like any other character and no terminator is added.
// An empty input measures 0 and gives an empty string.
std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The reverse of Utf8, with the same measure-then-fill steps and the same treatment of embedded
// NULs and empty input.
std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// What a directory holds: each file's name and bytes, in name order.
std::vector<std::pair<std::wstring, std::string>> Files(const std::wstring& dir) {
  std::vector<std::pair<std::wstring, std::string>> files;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
  // A directory that cannot be searched reads as one without files, so a test that expects an
  // empty result does not by itself prove that the directory exists.
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    // Subdirectories are skipped, and with them the "." and ".." entries that the search returns.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string bytes;
    const HANDLE file = CreateFileW((dir + L"\\" + found.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[65536];
    DWORD read = 0;
    // A successful read of zero bytes marks the end of the file. A file that cannot be opened is
    // still listed, with no bytes, so a leftover that is held open still counts as a file.
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read)
      bytes.append(buffer, read);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    files.emplace_back(found.cFileName, bytes);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The search promises no order that holds on every file system. Sorting the pairs compares names
  // by code unit, so '.' (0x2E) comes before 'I' (0x49), which comes before 'n' (0x6E).
  std::sort(files.begin(), files.end());
  return files;
}

// Creates the file or truncates an existing one. It hides the Win32 function of the same name
// inside this namespace, which is why the call in the body needs the leading "::".
void WriteFile(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// A camera with a folder of two pictures and a movie, opened on the test's thread; a fresh directory for its downloads.
class CamWiaItems : public ::testing::Test {
 protected:
  void SetUp() override {
    // A single-threaded apartment, as a window application's (and the demo's) thread.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    manager_ = std::make_unique<Manager>(
        std::vector<wia_doubles::DeviceRow>{{kId, L"Camera", L"Maker", L"Camera (PTP)", 0x00020000}});
    // The platform state is shared by all tests, so it goes back to its defaults here to drop what
    // an earlier test set. The manager pointer has to be set after this line, or the reset would
    // wipe it.
    platform = wia_doubles::Platform{};
    platform.manager = manager_.get();
    root().fullName = L"0001\\Root";
    root().name = L"Root";
    Item& folder = root().AddFolder(L"DCIM").AddFolder(L"100CAMERA");
    // At 3000 bytes this picture fits into one 64 KiB band, while IMG_0002 needs three full bands
    // (196608 bytes) and a last one of 3392.
    folder.AddPicture(L"IMG_0001", L"JPG", Bytes(3000, 1));
    folder.AddPicture(L"IMG_0002", L"JPG", Bytes(200000, 2));  // four bands of 64 KiB
    folder.AddPicture(L"MOV_0003", L"MOV", Bytes(70000, 3)).type = WiaItemTypeFile | WiaItemTypeVideo;

    // The process id keeps runs side by side apart, and the counter keeps the tests of one process
    // apart, so CreateDirectoryW does not meet a directory of the same name from another test in
    // this run.
    static std::atomic<int> next{0};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"camwia-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(next++);
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
    // The spy goes in after the doubles' tree is built and before the device is opened, so that
    // what opening allocates is already counted.
    ASSERT_EQ(CoRegisterMallocSpy(&spy_), S_OK);
    ASSERT_EQ(camwia_open_device(nullptr, &device_, nullptr), S_OK);
  }
  void TearDown() override {
    // The device is closed before the checks, because its interfaces are legitimately held until
    // then and would show up as unreleased.
    camwia_close_device(device_);
    EXPECT_TRUE(manager_->Balanced()) << "an interface was not released exactly once";
    EXPECT_EQ(manager_->Registered(), 0u);
    EXPECT_EQ(platform.taskBlocksLive, 0);
    // COM refuses to revoke a spy while blocks allocated under it are still live, so S_OK already
    // says something about leaks; the spy's own count is then checked separately.
    EXPECT_EQ(CoRevokeMallocSpy(), S_OK);
    EXPECT_EQ(spy_.live.load(), 0) << "task memory left allocated";
    // RemoveDirectoryW only removes an empty directory, so the files have to go first.
    for (const auto& f : Files(dir_)) DeleteFileW((dir_ + L"\\" + f.first).c_str());
    RemoveDirectoryW(dir_.c_str());
    // Balances the CoInitializeEx in SetUp, which insists on S_OK. Without this, the next test on
    // the same thread would get S_FALSE for an apartment that already exists and fail there. It
    // comes last because the checks above still use COM.
    CoUninitialize();
  }

  Item& root() { return manager_->devices[0].root; }
  // Looks the item up by its full name at each call and dereferences the result, so the name must
  // be in the tree. Once a test clears an item's fullName, it can no longer reach that item
  // through here.
  Item& Picture(const wchar_t* name) { return *root().Find(kFolder + L"\\" + name); }

  struct Result {
    HRESULT hr;
    uint32_t step;
    std::wstring path;
  };
  // Runs camwia_download into dir_ and gathers its three outputs. Each starts with a value that
  // the tests do not expect from the library (E_FAIL, 0xBEEF, "untouched"), so a test can tell an
  // output that was written from one that was left alone.
  Result Download(const std::wstring& fullName, uint32_t flags = 0, CamWiaProgress progress = nullptr,
                  void* context = nullptr) {
    Result r{E_FAIL, 0xBEEF, L""};
    wchar_t path[MAX_PATH] = L"untouched";
    r.hr = camwia_download(device_, fullName.c_str(), dir_.c_str(), flags, progress, context, path, MAX_PATH,
                           &r.step);
    r.path = path;
    return r;
  }

  // Owns the item tree and the registrations. The global platform holds only a raw pointer to it,
  // so it has to stay alive until the device is closed and the counts are checked.
  std::unique_ptr<Manager> manager_;
  IWiaItemExtras* device_ = nullptr;
  std::wstring dir_;
  // Registered with COM by address, so it must outlive the registration. As a member it does,
  // because TearDown revokes it before the fixture is destroyed.
  task_memory_spy::Spy spy_;
};

// The root itself is not listed. A parent is an index into the same array: DCIM has none,
// 100CAMERA points to 0 (DCIM) and the three files point to 1 (100CAMERA). This works because a
// folder precedes its contents.
TEST_F(CamWiaItems, ListsFoldersBeforeWhatTheyHoldWithEachItemsProperties) {
  CamWiaItem* items = nullptr;
  uint32_t count = 0, step = 0xBEEF;
  ASSERT_EQ(camwia_list_items(device_, &items, &count, &step), S_OK);
  EXPECT_EQ(step, CAMWIA_STEP_NONE);
  ASSERT_EQ(count, 5u);
  const struct {
    const wchar_t *name, *fullName, *fileName;
    uint64_t size;
    uint32_t type, parent;
  } expected[] = {
      {L"DCIM", L"0001\\Root\\DCIM", L"DCIM", 0, CAMWIA_ITEM_FOLDER, CAMWIA_NO_PARENT},
      {L"100CAMERA", kFolder.c_str(), L"100CAMERA", 0, CAMWIA_ITEM_FOLDER, 0},
      {L"IMG_0001", L"0001\\Root\\DCIM\\100CAMERA\\IMG_0001", L"IMG_0001.JPG", 3000,
       CAMWIA_ITEM_IMAGE | CAMWIA_ITEM_FILE, 1},
      {L"IMG_0002", L"0001\\Root\\DCIM\\100CAMERA\\IMG_0002", L"IMG_0002.JPG", 200000,
       CAMWIA_ITEM_IMAGE | CAMWIA_ITEM_FILE, 1},
      {L"MOV_0003", L"0001\\Root\\DCIM\\100CAMERA\\MOV_0003", L"MOV_0003.MOV", 70000,
       CAMWIA_ITEM_FILE | WiaItemTypeVideo, 1},
  };
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(items[i].name, expected[i].name);
    EXPECT_STREQ(items[i].fullName, expected[i].fullName);
    EXPECT_STREQ(items[i].fileName, expected[i].fileName);
    EXPECT_EQ(items[i].size, expected[i].size);
    EXPECT_EQ(items[i].type, expected[i].type);
    EXPECT_EQ(items[i].parent, expected[i].parent);
    const bool file = expected[i].type & CAMWIA_ITEM_FILE;
    // Format and time are expected for files only; a folder has to leave both zeroed. The movie is
    // expected to carry the JPEG format too, since SetUp changes only its type.
    EXPECT_EQ(IsEqualGUID(items[i].format, WiaImgFmt_JPEG), file);
    EXPECT_EQ(items[i].time.wYear, file ? 2026 : 0);
    if (file) {
      EXPECT_EQ(items[i].time.wMilliseconds, 125);
    }
  }
  // One free gives back the whole listing, strings included: nothing else is freed here, and
  // TearDown expects no live blocks. Names must therefore not be read after this line.
  wia_doubles::FreeTaskBlock(items);
}

// Two ways for an item to drop out: the deleted flag in its type, and an empty full name. Of the
// five items, the two folders and the movie remain, so the movie moves up to index 2.
TEST_F(CamWiaItems, ListingLeavesOutWhatIsGoneAndBoundsTheTree) {
  Picture(L"IMG_0001").type |= WiaItemTypeDeleted;
  Picture(L"IMG_0002").fullName.clear();
  CamWiaItem* items = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(camwia_list_items(device_, &items, &count, nullptr), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(items[2].name, L"MOV_0003");
  wia_doubles::FreeTaskBlock(items);
  Picture(L"MOV_0003").fullName.clear();  // (found by its name no more, listed no more)

  // An enumeration that never ends stops at the bound, and the call succeeds.
  root().children[0]->children[0]->enumeration.endless = true;
  // The first picture is made listable again, because an endless enumeration of items that are
  // left out would not show where the listing stops. Assigning the type afresh also clears the
  // deleted flag set above.
  root().children[0]->children[0]->children[0]->fullName = kFolder + L"\\IMG_0001";
  root().children[0]->children[0]->children[0]->type = WiaItemTypeImage | WiaItemTypeFile;
  ASSERT_EQ(camwia_list_items(device_, &items, &count, nullptr), S_OK);
  // The bound applies to the listing as a whole, so the two folders count towards the 65536
  // entries.
  EXPECT_EQ(count, 65536u);
  wia_doubles::FreeTaskBlock(items);
}

// Each failure of the walk: the platform's result, its step, and nothing handed out.
TEST_F(CamWiaItems, EachListingFailureSaysWhere) {
  const struct {
    const char* name;
    std::function<void(Item&)> arrange;
    HRESULT hr;
    uint32_t step;
  } cases[] = {
      {"Next fails", [](Item& r) { r.children[0]->enumeration.failAt = 0, r.children[0]->enumeration.failure = WIA_ERROR_BUSY; },
       WIA_ERROR_BUSY, CAMWIA_STEP_ITEMS},
      {"an item's properties cannot be read",
       [](Item& r) { r.children[0]->children[0]->children[1]->properties.readResult = WIA_ERROR_DEVICE_COMMUNICATION; },
       WIA_ERROR_DEVICE_COMMUNICATION, CAMWIA_STEP_PROPERTIES},
      {"a folder's enumeration cannot be had", [](Item& r) { r.children[0]->enumResult = WIA_ERROR_OFFLINE; },
       WIA_ERROR_OFFLINE, CAMWIA_STEP_ITEMS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Saved before the case changes the tree, so that the end of the loop can put it back and each
    // case starts with only its own fault.
    const LONG dcim = root().children[0]->type;
    const HRESULT read = Picture(L"IMG_0002").properties.readResult;
    c.arrange(root());
    // Marker values that are only compared and never dereferenced. A failed listing must leave
    // both outputs exactly as the caller set them, rather than null them.
    CamWiaItem* items = reinterpret_cast<CamWiaItem*>(0x10);
    uint32_t count = 7, step = 0xBEEF;
    const HRESULT hr = camwia_list_items(device_, &items, &count, &step);
    EXPECT_EQ(hr, c.hr);
    EXPECT_EQ(step, c.step);
    if (hr == S_OK) {
      // Reached only if a case succeeds against expectation. Freeing here keeps that one failure
      // from also showing up as a leak in TearDown.
      wia_doubles::FreeTaskBlock(items);
    } else {
      EXPECT_EQ(items, reinterpret_cast<CamWiaItem*>(0x10));
      EXPECT_EQ(count, 7u);
    }
    // The device is still open at this point, so the check is given 2, whereas TearDown passes
    // nothing after closing it. Checking in every round ties a leaked interface to the case that
    // caused it.
    EXPECT_TRUE(manager_->Balanced(2));
    root().children[0]->type = dcim, root().children[0]->enumeration.failAt = SIZE_MAX;
    root().children[0]->enumResult = S_OK;
    Picture(L"IMG_0002").properties.readResult = read;
  }
}

// Records each progress call and asks to stop by returning non-zero. The call is recorded before
// the decision, so with stopAfter = 2 the first call returns 0 and the second returns 1. SIZE_MAX
// never stops in practice.
struct Progress {
  std::vector<uint64_t> done;
  uint64_t total = 0;
  size_t stopAfter = SIZE_MAX;  // calls
  static int Call(void* context, uint64_t done, uint64_t total) {
    auto& p = *static_cast<Progress*>(context);
    p.done.push_back(done);
    p.total = total;
    return p.done.size() >= p.stopAfter ? 1 : 0;
  }
};

TEST_F(CamWiaItems, DownloadsAPictureWholeUnderItsFileName) {
  Progress progress;
  const Result r = Download(kFolder + L"\\IMG_0002", 0, Progress::Call, &progress);
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.step, CAMWIA_STEP_NONE);
  EXPECT_EQ(r.path, dir_ + L"\\IMG_0002.JPG");
  const auto files = Files(dir_);
  ASSERT_EQ(files.size(), 1u);  // no temporary file left
  EXPECT_EQ(files[0].first, L"IMG_0002.JPG");
  EXPECT_TRUE(files[0].second == Picture(L"IMG_0002").bytes);
  // Progress reports the running total rather than the size of each band: three steps of 65536
  // reach 196608, and the last 3392 bytes complete 200000.
  EXPECT_EQ(progress.done, (std::vector<uint64_t>{65536, 131072, 196608, 200000}));
  EXPECT_EQ(progress.total, 200000u);
  EXPECT_EQ(Picture(L"IMG_0002").transfer.bufferAsked, 65536u);  // the driver's band size
  EXPECT_EQ(Picture(L"IMG_0002").tymed, TYMED_CALLBACK);
}

// What a download into a directory leaves: the picture, and none of the temporary files
// a process that is gone left there (the first download into the directory removes
// those unchanged for a minute; a fresh one, or another name, stays).
TEST_F(CamWiaItems, TheFirstDownloadClearsWhatDeadProcessesLeft) {
  const std::wstring dead = L".camptp-999999-0.part", fresh = L".camptp-999998-0.part",
                     other = L"notes.part";
  for (const std::wstring& name : {dead, fresh, other}) WriteFile(dir_ + L"\\" + name, "partial");
  FILETIME old;
  GetSystemTimeAsFileTime(&old);
  // File times count 100-nanosecond ticks in two 32-bit halves. Joining them into one 64-bit value
  // lets the subtraction borrow across the halves; two minutes are 120 * 10,000,000 =
  // 1,200,000,000 ticks.
  ULARGE_INTEGER when{{old.dwLowDateTime, old.dwHighDateTime}};
  when.QuadPart -= 120ull * 10'000'000;  // two minutes ago
  old = {when.LowPart, when.HighPart};
  // notes.part is aged as well, so its survival shows that the name spared it. The fresh .camptp
  // file has a matching name, so its survival shows that the age did.
  for (const std::wstring& name : {dead, other}) {
    // Changing the time needs only the right to write attributes. Only the last-write time is
    // passed to SetFileTime, so the creation and access times stay as they are.
    const HANDLE file = CreateFileW((dir_ + L"\\" + name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
    CloseHandle(file);
  }
  ASSERT_EQ(Download(kFolder + L"\\IMG_0001").hr, S_OK);
  std::vector<std::wstring> names;
  for (const auto& f : Files(dir_)) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::wstring>{fresh, L"IMG_0001.JPG", other}));
}

TEST_F(CamWiaItems, DownloadsToTheHostsSinkOrStream) {
  struct Sink {
    std::string bytes;
    size_t calls = 0, stopAt = SIZE_MAX;
    // Appends the data before deciding whether to stop, so the band at which the sink stops is
    // still in `bytes`. Non-zero stops the download, as with the progress callback.
    static int Take(void* context, const uint8_t* data, uint32_t size) {
      auto& s = *static_cast<Sink*>(context);
      s.bytes.append(reinterpret_cast<const char*>(data), size);
      return ++s.calls >= s.stopAt ? 1 : 0;
    }
  } sink;
  uint32_t step = 0xBEEF;
  ASSERT_EQ(camwia_download_to_sink(device_, (kFolder + L"\\IMG_0002").c_str(), Sink::Take, nullptr, &sink, &step),
            S_OK);
  EXPECT_TRUE(sink.bytes == Picture(L"IMG_0002").bytes);
  EXPECT_EQ(sink.calls, 4u);

  // A stream of the platform's own (an HGLOBAL's): the bytes at its position.
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // Leaves the stream's position at 4. The download has to continue from there: if it rewound
  // first, "head" would be overwritten and the size would be 200000 instead of 200004.
  ASSERT_EQ(stream->Write("head", 4, nullptr), S_OK);
  ASSERT_EQ(camwia_download_to_stream(device_, (kFolder + L"\\IMG_0002").c_str(), stream, nullptr, nullptr,
                                      &step),
            S_OK);
  STATSTG stat = {};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 4u + 200000u);
  HGLOBAL memory = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream, &memory), S_OK);
  // The global block may be larger than the stream's contents and has no terminator, so both
  // comparisons below give explicit lengths. The pointer is valid only until GlobalUnlock.
  const char* held = static_cast<const char*>(GlobalLock(memory));
  EXPECT_TRUE(std::string(held, 4) == "head" && std::string(held + 4, 200000) == Picture(L"IMG_0002").bytes);
  GlobalUnlock(memory);
  EXPECT_EQ(camwia_download_to_stream(device_, (kFolder + L"\\IMG_0009").c_str(), stream, nullptr, nullptr,
                                      &step),
            CAMWIA_E_NO_ITEM);
  EXPECT_EQ(camwia_download_to_stream(device_, (kFolder + L"\\IMG_0002").c_str(), nullptr, nullptr, nullptr,
                                      &step),
            E_INVALIDARG);
  // Dropping the test's own reference brings the count to zero, after a successful call and two
  // refused ones. It also frees the memory, because the stream was created to own it.
  EXPECT_EQ(stream->Release(), 0u);  // the library kept no reference

  Sink stopping;
  stopping.stopAt = 2;
  EXPECT_EQ(camwia_download_to_sink(device_, (kFolder + L"\\IMG_0002").c_str(), Sink::Take, nullptr, &stopping,
                                    &step),
            kCancelled);
  EXPECT_EQ(step, CAMWIA_STEP_TRANSFER);
  // Two full bands, 2 * 65536: the one that was accepted and the one whose answer was to stop. No
  // third band may arrive.
  EXPECT_EQ(stopping.bytes.size(), 131072u);
  EXPECT_TRUE(Files(dir_).empty());
}

// The transfer's faults, each on a fresh directory: the result, its step, and what the
// directory holds after it (a file placed before the call is kept or replaced as the
// flags say).
TEST_F(CamWiaItems, EachTransferFaultLeavesNoFileOrAWholeOne) {
  const std::string before = "the file that was there";
  struct Case {
    const char* name;
    // The item's name below kFolder. A blank one makes the test ask for the folder itself.
    const wchar_t* item;
    std::function<void(Item&)> arrange;
    uint32_t flags;
    bool fileBefore;      // IMG_0002.JPG holds `before` when the call starts
    size_t stopAfter;     // the progress callback asks to stop after this many calls
    HRESULT hr;
    uint32_t step;
    const char* left;     // IMG_0002.JPG afterwards: "", "before" or "picture"
  };
  // The picture's data stays at 200000 bytes throughout. The size faults change only the stated
  // size, to 150000 or 250000, so the mismatch is tried in both directions. The deletion at 100000
  // falls inside the second band, after 65536 bytes have already gone through.
  const Case cases[] = {
      {"the progress callback stops midway", L"IMG_0002", nullptr, 0, false, 2, kCancelled,
       CAMWIA_STEP_TRANSFER, ""},
      {"the picture is deleted midway", L"IMG_0002", [](Item& p) { p.transfer.vanishAt = 100000; }, 0, false,
       SIZE_MAX, WIA_ERROR_ITEM_DELETED, CAMWIA_STEP_TRANSFER, ""},
      {"more bytes than the item's size", L"IMG_0002", [](Item& p) { p.size = 150000; }, 0, false, SIZE_MAX,
       CAMWIA_E_SIZE, CAMWIA_STEP_TRANSFER, ""},
      {"fewer bytes than the item's size", L"IMG_0002", [](Item& p) { p.size = 250000; }, 0, false, SIZE_MAX,
       CAMWIA_E_SIZE, CAMWIA_STEP_TRANSFER, ""},
      {"a band out of order", L"IMG_0002", [](Item& p) { p.transfer.outOfOrder = true; }, 0, false, SIZE_MAX,
       CAMWIA_E_SIZE, CAMWIA_STEP_TRANSFER, ""},
      {"WIA cancels on its side", L"IMG_0002", [](Item& p) { p.transfer.cancelsItself = true; }, 0, false,
       SIZE_MAX, kCancelled, CAMWIA_STEP_TRANSFER, ""},
      {"a stop WIA does not heed still fails the call", L"IMG_0002",
       [](Item& p) { p.transfer.ignoresCancel = true; }, 0, false, 1, kCancelled, CAMWIA_STEP_TRANSFER, ""},
      {"the medium cannot be set", L"IMG_0002", [](Item& p) { p.properties.writeResult = E_ACCESSDENIED; }, 0,
       false, SIZE_MAX, E_ACCESSDENIED, CAMWIA_STEP_TRANSFER, ""},
      {"an unknown size takes what comes", L"IMG_0002", [](Item& p) { p.size = 0; }, 0, false, SIZE_MAX, S_OK,
       CAMWIA_STEP_NONE, "picture"},
      {"a file of that name is kept", L"IMG_0002", nullptr, 0, true, SIZE_MAX, kFileExists, CAMWIA_STEP_FILE,
       "before"},
      {"...and replaced when asked", L"IMG_0002", nullptr, CAMWIA_DOWNLOAD_OVERWRITE, true, SIZE_MAX, S_OK,
       CAMWIA_STEP_NONE, "picture"},
      {"a stop leaves the file that was there", L"IMG_0002", nullptr, CAMWIA_DOWNLOAD_OVERWRITE, true, 1,
       kCancelled, CAMWIA_STEP_TRANSFER, "before"},
      {"no item of that name", L"IMG_0009", nullptr, 0, false, SIZE_MAX, CAMWIA_E_NO_ITEM, CAMWIA_STEP_FIND, ""},
      {"a folder holds no data", L"", nullptr, 0, false, SIZE_MAX, CAMWIA_E_NO_ITEM, CAMWIA_STEP_FIND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files are cleared before each case rather than after it, because several cases end with a
    // file in place that would otherwise make the next download find its name taken.
    for (const auto& f : Files(dir_)) DeleteFileW((dir_ + L"\\" + f.first).c_str());
    Item& picture = Picture(L"IMG_0002");
    // Copied before the case changes the picture, as the comparison below and the reset at the end
    // of the loop need the original values.
    const std::string bytes = picture.bytes;
    const int64_t size = picture.size;
    const LONG type = picture.type;
    if (c.arrange) c.arrange(picture);
    if (c.fileBefore) WriteFile(dir_ + L"\\IMG_0002.JPG", before);
    Progress progress;
    progress.stopAfter = c.stopAfter;
    const std::wstring name = *c.item ? kFolder + L"\\" + c.item : kFolder;
    const Result r = Download(name, c.flags, Progress::Call, &progress);
    EXPECT_EQ(r.hr, c.hr);
    EXPECT_EQ(r.step, c.step);
    // The path is handed out only on success. After any failure the caller's buffer must still
    // hold the text that Download() put there.
    EXPECT_EQ(r.path, r.hr == S_OK ? dir_ + L"\\IMG_0002.JPG" : L"untouched");
    const auto files = Files(dir_);
    const std::string left = c.left;
    if (left.empty()) {
      EXPECT_TRUE(files.empty()) << files.size() << " files left";
    } else {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].first, L"IMG_0002.JPG");
      EXPECT_TRUE(files[0].second == (left == "before" ? before : bytes));
    }
    EXPECT_TRUE(manager_->Balanced(2));
    // As it was, for the next case.
    picture.size = size, picture.type = type, picture.properties.writeResult = S_OK;
    picture.transfer.vanishAt = SIZE_MAX, picture.transfer.outOfOrder = false;
    picture.transfer.cancelsItself = false, picture.transfer.ignoresCancel = false;
  }
}

// The names a camera may give its pictures, each through the download: the file lands
// in the directory, under a name that keeps every promise of a safe name, and is the
// file the listing names.
TEST_F(CamWiaItems, HostileNamesLandInsideTheDirectoryUnderSafeNames) {
  // The name and extension the camera states; what camptp makes of them is the rule, and
  // a few of its results are written out.
  const struct {
    // In the first row the two leading dots and both backslashes become underscores while the
    // inner dots stay. In the last row the 300 letters are cut to 196, so that with ".JPG" the
    // name has 200 characters and keeps its extension.
    std::wstring name, extension, expected;  // "" : camptp's safe name of the same
  } cases[] = {
      {L"..\\..\\evil", L"JPG", L"___.._evil.JPG"},
      {L"../../etc/passwd", L"", L""},
      {L"C:\\Windows\\win", L"INI", L"C__Windows_win.INI"},
      {L"CON", L"JPG", L"_CON.JPG"},
      {L"nul", L"", L"_nul"},
      {L"COM1 ", L"txt", L"_COM1 .txt"},
      {L"a\x01" L"b\x1f", L"JPG", L"a_b_.JPG"},
      {L"..", L"", L"__"},
      {L" lead", L"JPG ", L""},
      {L"ask?*<>|\"", L"JPG", L"ask______.JPG"},
      {std::wstring(L"nul") + L'\0' + L"x", L"JPG", L"nul_x.JPG"},
      {L"\xD800lone", L"JPG", L""},
      {L"", L"", L"object-0"},
      {std::wstring(300, L'x'), L"JPG", std::wstring(196, L'x') + L".JPG"},
  };
  Item& picture = Picture(L"IMG_0001");
  for (const auto& c : cases) {
    // The dot is added only when there is an extension, so a bare name does not end in a dot
    // before the rule is applied.
    const std::wstring cameraName = c.extension.empty() ? c.name : c.name + L"." + c.extension;
    const std::string rule = camptp::SafeFileName(Utf8(cameraName), 0);
    const std::wstring expected = c.expected.empty() ? Wide(rule) : c.expected;
    SCOPED_TRACE(rule);
    // Ties the results written out by hand to camptp's own rule, so a change in that rule shows up
    // here and not only as an unexpected file name.
    EXPECT_EQ(Utf8(expected), rule);
    picture.name = c.name;
    picture.extension = c.extension;
    // The item is still found although its name has just changed, because the lookup goes by
    // fullName, which these cases leave alone.
    const Result r = Download(picture.fullName);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.path, dir_ + L"\\" + expected);
    const auto files = Files(dir_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, expected);
    EXPECT_EQ(camsdk_test::SafeNameFault(Utf8(files[0].first)), "");
    EXPECT_TRUE(files[0].second == picture.bytes);
    // Removed at once, since the next case expects exactly one file in the directory.
    DeleteFileW(r.path.c_str());
  }
}

// The tether path: watch the device, take a picture, hear of it, fetch it; then the
// other events, and none after the watch ended.
TEST_F(CamWiaItems, TakesAPictureHearsOfItAndFetchesIt) {
  struct Heard {
    std::mutex lock;
    std::vector<std::pair<uint32_t, std::wstring>> events;
    static void Call(void* context, uint32_t event, const wchar_t* fullName) {
      auto& h = *static_cast<Heard*>(context);
      std::lock_guard<std::mutex> hold(h.lock);
      // Stores a copy of the name, so the test can use it after the callback has returned.
      h.events.emplace_back(event, fullName);
    }
  } heard;
  CamWiaWatch* watch = nullptr;
  uint32_t step = 0xBEEF;
  ASSERT_EQ(camwia_watch_events(device_, Heard::Call, &heard, &watch, &step), S_OK);
  // One registration each for created, deleted and disconnected. All three carry this device's id,
  // which is what keeps another device's events out further down.
  EXPECT_EQ(manager_->Registered(), 3u);
  for (const auto& r : manager_->registrations) EXPECT_EQ(r->deviceId, kId);

  for (bool handsOut : {true, false}) {
    SCOPED_TRACE(handsOut ? "the command hands out the item" : "the item comes by its event only");
    root().commandCreates = handsOut;
    // A marker that success has to overwrite either way: with the new item, or with null when the
    // command hands none out. In the second case the event is the only source of the picture's
    // name.
    CamWiaItem* taken = reinterpret_cast<CamWiaItem*>(0x10);
    ASSERT_EQ(camwia_take_picture(device_, &taken, &step), S_OK);
    ASSERT_FALSE(heard.events.empty());
    const auto [event, fullName] = heard.events.back();
    EXPECT_EQ(event, CAMWIA_EVENT_ITEM_CREATED);
    if (handsOut) {
      ASSERT_NE(taken, nullptr);
      EXPECT_EQ(fullName, taken->fullName);
      EXPECT_EQ(taken->size, root().Find(fullName)->bytes.size());
      wia_doubles::FreeTaskBlock(taken);
    } else {
      EXPECT_EQ(taken, nullptr);
    }
    const Result r = Download(fullName);
    ASSERT_EQ(r.hr, S_OK);
    std::string bytes;
    // On the second pass the directory already holds the first picture, so the file is picked by
    // the path the download returned.
    for (const auto& f : Files(dir_))
      if (dir_ + L"\\" + f.first == r.path) bytes = f.second;
    EXPECT_TRUE(bytes == root().Find(fullName)->bytes);
  }
  EXPECT_EQ(Files(dir_).size(), 2u);

  manager_->Fire(WIA_EVENT_ITEM_DELETED, kId, kFolder + L"\\IMG_0001");
  manager_->Fire(WIA_EVENT_DEVICE_DISCONNECTED, kId, L"");
  manager_->Fire(WIA_EVENT_ITEM_CREATED, L"another device", L"x");  // not this device's
  // Two created events from the pictures taken, one deletion and one disconnection. The event
  // fired for another device is not among them.
  ASSERT_EQ(heard.events.size(), 4u);
  EXPECT_EQ(heard.events[2], std::make_pair(uint32_t{CAMWIA_EVENT_ITEM_DELETED}, kFolder + L"\\IMG_0001"));
  EXPECT_EQ(heard.events[3], std::make_pair(uint32_t{CAMWIA_EVENT_DISCONNECTED}, std::wstring()));

  camwia_unwatch_events(watch);
  EXPECT_EQ(manager_->Registered(), 0u);
  manager_->Fire(WIA_EVENT_ITEM_DELETED, kId, kFolder + L"\\IMG_0001");
  EXPECT_EQ(heard.events.size(), 4u);
  // Ending a watch that was never started must be accepted and do nothing.
  camwia_unwatch_events(nullptr);
}

// A host that ends the watch from inside its callback: the call returns, and no event
// is delivered after it.
TEST_F(CamWiaItems, TheCallbackMayEndItsOwnWatch) {
  struct Host {
    CamWiaWatch* watch = nullptr;
    int calls = 0;
    static void Call(void* context, uint32_t, const wchar_t*) {
      auto& h = *static_cast<Host*>(context);
      ++h.calls;
      camwia_unwatch_events(h.watch);
    }
  } host;
  // The handle is written straight into the host, because the callback reads it from there when
  // the first event arrives.
  ASSERT_EQ(camwia_watch_events(device_, Host::Call, &host, &host.watch, nullptr), S_OK);
  // This call returning at all is part of the test: ending the watch must not wait for the
  // callback that is asking for it.
  manager_->Fire(WIA_EVENT_ITEM_DELETED, kId, kFolder + L"\\IMG_0001");
  EXPECT_EQ(host.calls, 1);
  EXPECT_EQ(manager_->Registered(), 0u);
  manager_->Fire(WIA_EVENT_ITEM_DELETED, kId, kFolder + L"\\IMG_0001");
  EXPECT_EQ(host.calls, 1);
}

TEST_F(CamWiaItems, CommandAndWatchFailuresSayWhereAndKeepNothing) {
  CamWiaItem* taken = reinterpret_cast<CamWiaItem*>(0x10);
  uint32_t step = 0;
  root().commandResult = E_NOTIMPL;
  EXPECT_EQ(camwia_take_picture(device_, &taken, &step), E_NOTIMPL);
  EXPECT_EQ(step, CAMWIA_STEP_COMMAND);
  // A failed command leaves the caller's pointer alone, unlike a successful one without an item,
  // which sets it to null.
  EXPECT_EQ(taken, reinterpret_cast<CamWiaItem*>(0x10));

  const auto ignore = [](void*, uint32_t, const wchar_t*) {};
  CamWiaWatch* watch = reinterpret_cast<CamWiaWatch*>(0x20);
  for (size_t failsAt : {0u, 1u, 2u}) {
    SCOPED_TRACE(failsAt);
    manager_->registerResult = E_ACCESSDENIED;
    // The index runs over everything the manager has recorded, earlier rounds included. Adding the
    // current count makes the first, second or third registration of this call the one that fails.
    manager_->registerFailsAt = failsAt + manager_->registrations.size();
    EXPECT_EQ(camwia_watch_events(device_, ignore, nullptr, &watch, &step), E_ACCESSDENIED);
    EXPECT_EQ(step, CAMWIA_STEP_EVENTS);
    EXPECT_EQ(manager_->Registered(), 0u);  // what it had registered, unregistered
  }
  manager_->registerResult = S_OK;
  platform.managerResult = REGDB_E_CLASSNOTREG;
  EXPECT_EQ(camwia_watch_events(device_, ignore, nullptr, &watch, &step), CAMWIA_E_NO_WIA);
  EXPECT_EQ(step, CAMWIA_STEP_MANAGER);
  // Put back before the next check, which has to get past creating the manager in order to reach
  // the missing device id.
  platform.managerResult = S_OK;
  root().deviceId.clear();
  EXPECT_EQ(camwia_watch_events(device_, ignore, nullptr, &watch, &step), E_UNEXPECTED);
  EXPECT_EQ(step, CAMWIA_STEP_PROPERTIES);
  EXPECT_EQ(watch, reinterpret_cast<CamWiaWatch*>(0x20));
  // The device id is still missing here, yet the answer is E_INVALIDARG and not E_UNEXPECTED, so
  // the arguments are checked before the properties are read.
  EXPECT_EQ(camwia_watch_events(device_, nullptr, nullptr, &watch, &step), E_INVALIDARG);
}

// Every allocation the listing and the downloads make, failed in turn: E_OUTOFMEMORY,
// nothing handed out and no file left, every interface and every block released. (The
// doubles allocate nothing there through operator new, so only the library's fail.)
TEST_F(CamWiaItems, SurvivesEachAllocationFailing) {
  const std::wstring name = kFolder + L"\\IMG_0002";
  const struct {
    const char* name;
    std::function<HRESULT(CamWiaItem** out)> call;
  } kCalls[] = {
      {"list", [&](CamWiaItem** out) {
         uint32_t count = 0;
         return camwia_list_items(device_, out, &count, nullptr);
       }},
      {"download into the directory", [&](CamWiaItem**) {
         return camwia_download(device_, name.c_str(), dir_.c_str(), CAMWIA_DOWNLOAD_OVERWRITE, nullptr,
                                nullptr, nullptr, 0, nullptr);
       }},
      {"download to a sink", [&](CamWiaItem**) {
         return camwia_download_to_sink(device_, name.c_str(), [](void*, const uint8_t*, uint32_t) { return 0; },
                                        nullptr, nullptr, nullptr);
       }},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    int64_t failed = 0;
    // Fails the first allocation, then the second, and so on until the call makes fewer than
    // failAt. A call with 12 allocations fails for 1 to 12 and runs through at 13. The limit of
    // 10000 only keeps the loop finite.
    for (int64_t failAt = 1; failAt < 10000; ++failAt) {
      CamWiaItem* out = reinterpret_cast<CamWiaItem*>(0x10);
      // Armed around the call alone, so that the test's own strings and vectors are not made to
      // fail. The count is read before disarming.
      wia_doubles::ArmAllocations(failAt);
      const HRESULT hr = c.call(&out);
      const int64_t counted = wia_doubles::AllocationsCounted();
      wia_doubles::DisarmAllocations();
      if (counted < failAt) {  // nothing failed: the call ran to its end
        ASSERT_EQ(hr, S_OK);
        // Only the listing hands out a block. The two downloads leave the marker in place, and it
        // must not be freed.
        if (out != reinterpret_cast<CamWiaItem*>(0x10)) wia_doubles::FreeTaskBlock(out);
        for (const auto& f : Files(dir_)) DeleteFileW((dir_ + L"\\" + f.first).c_str());
        break;
      }
      ++failed;
      EXPECT_TRUE(Files(dir_).empty()) << "allocation " << failAt << ": a failed download left a file";
      EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << failAt;
      EXPECT_EQ(out, reinterpret_cast<CamWiaItem*>(0x10)) << "allocation " << failAt;
      ASSERT_TRUE(manager_->Balanced(2)) << "allocation " << failAt;
      ASSERT_EQ(platform.taskBlocksLive, 0);
    }
    // Guards against a loop that proves nothing: if the hook had failed no allocation, the first
    // round would already have ended as a success.
    EXPECT_GT(failed, 0);
  }
}

// Every new call refuses null pointers, wants the thread in an apartment, and a
// directory that exists.
TEST_F(CamWiaItems, RefusesBadArgumentsAndAThreadWithoutCom) {
  CamWiaItem* items = nullptr;
  uint32_t count = 0, step = 0;
  const std::wstring name = kFolder + L"\\IMG_0001";
  EXPECT_EQ(camwia_list_items(nullptr, &items, &count, &step), E_INVALIDARG);
  EXPECT_EQ(camwia_list_items(device_, nullptr, &count, &step), E_INVALIDARG);
  EXPECT_EQ(camwia_download(device_, nullptr, dir_.c_str(), 0, nullptr, nullptr, nullptr, 0, &step), E_INVALIDARG);
  // 2 is not a flag the call knows, and unknown bits are refused rather than ignored.
  EXPECT_EQ(camwia_download(device_, name.c_str(), dir_.c_str(), 2, nullptr, nullptr, nullptr, 0, &step),
            E_INVALIDARG);
  // A low surrogate on its own is not valid UTF-16, so this directory name is refused as an
  // argument and not looked up as a missing path.
  EXPECT_EQ(camwia_download(device_, name.c_str(), L"\xDC00", 0, nullptr, nullptr, nullptr, 0, &step), E_INVALIDARG);
  EXPECT_EQ(camwia_download_to_sink(device_, name.c_str(), nullptr, nullptr, nullptr, &step), E_INVALIDARG);
  EXPECT_EQ(camwia_take_picture(nullptr, nullptr, &step), E_INVALIDARG);
  EXPECT_EQ(camwia_download(device_, name.c_str(), (dir_ + L"\\missing").c_str(), 0, nullptr, nullptr, nullptr, 0,
                            &step),
            kPathNotFound);
  EXPECT_EQ(step, CAMWIA_STEP_FILE);
  // The missing directory was noticed before the camera was asked for anything, so no transfer was
  // started in vain.
  EXPECT_EQ(Picture(L"IMG_0001").transfer.transfers, 0u);  // the directory first

  // The device belongs to the test's own apartment, so on this thread each call has to refuse
  // before it uses the interface.
  com_thread::OnThread(com_thread::Com::kNone, [&] {
    EXPECT_EQ(camwia_list_items(device_, &items, &count, &step), CO_E_NOTINITIALIZED);
    EXPECT_EQ(step, CAMWIA_STEP_COM);
    EXPECT_EQ(camwia_download(device_, name.c_str(), dir_.c_str(), 0, nullptr, nullptr, nullptr, 0, &step),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(camwia_take_picture(device_, nullptr, &step), CO_E_NOTINITIALIZED);
    // The refused calls must not have initialised COM on the caller's thread as a side effect.
    EXPECT_EQ(com_thread::Apartment(), com_thread::Com::kNone);
  });
}

}  // namespace
