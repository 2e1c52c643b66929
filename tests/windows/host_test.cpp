// The libraries as a Windows host uses them: the camera is an IWiaItemExtras as <wia.h>
// declares it, each library is loaded with LoadLibraryW and its function found with
// GetProcAddress under its plain name, task memory is freed with the real CoTaskMemFree,
// and the version is read from the file's version resource.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <wia.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camsdk.h"

namespace {

constexpr DWORD kEscapePtpVendorCommand = 0x100;  // ESCAPE_PTP_VENDOR_COMMAND

// A camera as Windows hands it to a host. Escape records its arguments and answers with
// `response` (as much of it as fits); the SDK may call nothing else (it takes no reference and asks for no other
// interface), so every other method counts as a fault.
class WiaCamera final : public IWiaItemExtras {
 public:
  struct Call {
    DWORD code;
    BYTE* in;
    DWORD inSize;
    BYTE* out;
    DWORD outSize;
    DWORD actualOnEntry;
  };

  std::vector<BYTE> response = {0x01, 0x20};  // ResponseCode 0x2001
  HRESULT result = S_OK;
  std::vector<Call> calls;
  int otherCalls = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    ++otherCalls;
    const bool known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IWiaItemExtras);
    *object = known ? this : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++otherCalls, 1; }
  ULONG STDMETHODCALLTYPE Release() override { return ++otherCalls, 1; }
  HRESULT STDMETHODCALLTYPE GetExtendedErrorInfo(BSTR* text) override {
    ++otherCalls;
    *text = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Escape(DWORD code, BYTE* in, DWORD inSize, BYTE* out,
                                   DWORD outSize, DWORD* actual) override {
    calls.push_back({code, in, inSize, out, outSize, *actual});
    const DWORD n = response.size() < outSize ? static_cast<DWORD>(response.size()) : outSize;
    if (n) std::memcpy(out, response.data(), n);
    *actual = n;
    return result;
  }
  HRESULT STDMETHODCALLTYPE CancelPendingIO() override { return ++otherCalls, E_NOTIMPL; }
};

// A session over buffers of the sizes the header asks for, with the camera in it.
struct Host {
  WiaCamera camera;
  std::vector<uint8_t> shortCommand = std::vector<uint8_t>(293);
  std::vector<uint8_t> shortResponse = std::vector<uint8_t>(287);
  std::vector<uint8_t> longCommand = std::vector<uint8_t>(38);
  std::vector<uint8_t> longResponse = std::vector<uint8_t>(4096);
  CamSession session = {};

  Host() {
    session.device = static_cast<IWiaItemExtras*>(&camera);
    session.shortCommand = shortCommand.data();
    session.shortCommandSize = static_cast<uint32_t>(shortCommand.size());
    session.shortResponse = shortResponse.data();
    session.shortResponseSize = static_cast<uint32_t>(shortResponse.size());
    session.longCommand = longCommand.data();
    session.longCommandSize = static_cast<uint32_t>(longCommand.size());
    session.longResponse = longResponse.data();
    session.longResponseSize = static_cast<uint32_t>(longResponse.size());
  }
};

// One row per library. `call` makes one call of the function found in the library, with
// arguments of its own, checks what it decoded from `readData`, and frees with the real
// CoTaskMemFree whatever the function handed out.
struct Library {
  const wchar_t* file;
  const char* function;
  HRESULT (*call)(FARPROC function, CamSession* session);
  uint16_t opCode;
  bool longPair;
  std::vector<uint8_t> readData;  // the camera's answer after the response header
};

// The camera's answer to a row: ResponseCode 0x2001, the rest of the header, the data.
std::vector<BYTE> Answer(const Library& library, uint16_t code = 0x2001) {
  std::vector<BYTE> answer(30 + library.readData.size(), 0);
  answer[0] = static_cast<BYTE>(code);
  answer[1] = static_cast<BYTE>(code >> 8);
  for (size_t i = 0; i < library.readData.size(); ++i) answer[30 + i] = library.readData[i];
  return answer;
}

template <class Function>
Function As(FARPROC f) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(f));
}

// Fails a call whose result was S_OK but whose decoded records are not what was sent.
HRESULT Decoded(HRESULT hr, bool asSent) { return hr == S_OK && !asSent ? E_UNEXPECTED : hr; }

// A tag block of two entries: SHORT x 2 inline (34 12 78 56), RATIONAL x 1 out of line
// (01 .. 08 at offset 32); the checksum of bytes 0 to 39 sits at 4 + len = 40.
std::vector<uint8_t> TagAnswer() {
  std::vector<uint8_t> b = {36, 0, 0, 0, 2, 0, 0, 0,
                            0x00, 0x01, 3, 0, 2, 0, 0, 0, 0x34, 0x12, 0x78, 0x56,
                            0x01, 0x01, 5, 0, 1, 0, 0, 0, 32, 0, 0, 0,
                            1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t sum = 0;
  for (uint8_t byte : b) sum = static_cast<uint8_t>(sum + byte);
  b.push_back(sum);
  return b;
}

// Reads a tag list, checks it, and frees it with the real CoTaskMemFree, values first.
template <class Function>
HRESULT ReadTagList(FARPROC f, CamSession* s) {
  TagEntryList list = {};
  const HRESULT hr = As<Function>(f)(s, &list);
  if (hr != S_OK) return hr;
  const bool asSent = list.count == 2 && list.entries[0].tag == 0x0100 &&
                      std::memcmp(list.entries[0].value, "\x34\x12\x78\x56", 4) == 0 &&
                      list.entries[1].type == 5 &&
                      std::memcmp(list.entries[1].value, "\1\2\3\4\5\6\7\x08", 8) == 0;
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
  return Decoded(hr, asSent);
}

// A file listing of one movie: "MOV", 7, 9, name "clip", second text "x".
std::vector<uint8_t> FileAnswer() {
  std::vector<uint8_t> b(24, 0);
  b[8] = 1;   // k
  b[16] = 24; // the entry's offset
  const uint8_t entry[32] = {'M', 'O', 'V', 0, 7, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,
                             56, 0, 0, 0, 0, 0, 0, 0, 61, 0, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), entry, entry + 32);
  for (char c : std::string("clip")) b.push_back(static_cast<uint8_t>(c));
  b.insert(b.end(), {0, 'x', 0});
  return b;
}

const Library kLibraries[] = {
    {L"NEXAL_SnapCommand.dll", "nxl_SnapCommand",
     [](FARPROC f, CamSession* s) {
       const uint16_t snap = 0x0102;
       return As<PFN_nxl_SnapCommand>(f)(s, &snap);
     },
     0x901B, false, {}},
    {L"NEXAL_SetCamClockAdj.dll", "nxl_SetCamClockAdj",
     [](FARPROC f, CamSession* s) {
       const CamClockAdj adjustment = {0x11223344, 0x5566};
       return As<PFN_nxl_SetCamClockAdj>(f)(s, &adjustment);
     },
     0x9019, false, {}},
    {L"NEXAL_SetCamDataGrp1.dll", "nxl_SetCamDataGrp1",
     [](FARPROC f, CamSession* s) {
       CamDataGrp1 group = {};
       group.mask = 0x0001;
       group.field0 = 0x2A;
       return As<PFN_nxl_SetCamDataGrp1>(f)(s, &group);
     },
     0x9016, false, {}},
    {L"NEXAL_GetCamDataGrp1.dll", "nxl_GetCamDataGrp1",
     [](FARPROC f, CamSession* s) {
       CamDataGrp1 group = {};
       const HRESULT hr = As<PFN_nxl_GetCamDataGrp1>(f)(s, &group);
       return Decoded(hr, group.mask == 0x0001 && group.field0 == 0x2A);
     },
     0x9012, false, {0x03, 0x01, 0x00, 0x2A, 0x2E}},
    {L"NEXAL_SetCamDataGrp2.dll", "nxl_SetCamDataGrp2",
     [](FARPROC f, CamSession* s) {
       CamDataGrp2 group = {};
       group.mask = 0x8000;
       group.field[15] = 0x11;
       return As<PFN_nxl_SetCamDataGrp2>(f)(s, &group);
     },
     0x9017, false, {}},
    {L"NEXAL_SetCamDataGrp4.dll", "nxl_SetCamDataGrp4",
     [](FARPROC f, CamSession* s) {
       CamDataGrp4 group = {};
       group.mask = 0x0800;
       return As<PFN_nxl_SetCamDataGrp4>(f)(s, &group);
     },
     0x9024, false, {}},
    {L"NEXAL_GetCamDataGroupMovie.dll", "nxl_GetCamDataGroupMovie",
     ReadTagList<PFN_nxl_GetCamDataGroupMovie>, 0x9033, true, TagAnswer()},
    {L"NEXAL_ConfigAPI.dll", "nxl_ConfigAPI", ReadTagList<PFN_nxl_ConfigAPI>, 0x9035, true,
     TagAnswer()},
    {L"NEXAL_SetCamDataGroupFocus.dll", "nxl_SetCamDataGroupFocus",
     [](FARPROC f, CamSession* s) {
       uint32_t value = 1;
       TagEntry entry = {0x0010, 4, 1, &value};
       const TagEntryList list = {1, &entry};
       return As<PFN_nxl_SetCamDataGroupFocus>(f)(s, &list);
     },
     0x9032, false, {}},
    {L"NEXAL_GetMovieFileInfo.dll", "nxl_GetMovieFileInfo",
     [](FARPROC f, CamSession* s) {
       FileInfoRecord files[2] = {};
       MovieInfoRecord movies[2] = {};
       int32_t count = 0;
       uint8_t* raw = nullptr;
       uint32_t length = 0;
       const HRESULT hr = As<PFN_nxl_GetMovieFileInfo>(f)(s, 5, files, 2, &count, movies, &raw,
                                                          &length);
       return Decoded(hr, count == 1 && std::string(files[0].name) == "clip" &&
                              std::string(movies[0].secondText) == "x" &&
                              raw == s->longResponse + 30 && length == s->lastResponseLength);
     },
     0x9036, true, FileAnswer()},
};

std::wstring ExecutableDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

std::string Narrow(const wchar_t* text) {
  std::string s;
  for (; *text; ++text) s += static_cast<char>(*text);
  return s;
}

// A library loaded as a host loads it: by its full path, freed at the end.
class Loaded {
 public:
  explicit Loaded(const Library& library)
      : module_(LoadLibraryW((ExecutableDirectory() + library.file).c_str())) {}
  ~Loaded() {
    if (module_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

TEST(WindowsHost, CallsEscapeOnTheCamerasInterfaceWithTheSessionsBuffers) {
  for (const Library& library : kLibraries) {
    SCOPED_TRACE(library.function);
    Loaded module(library);
    ASSERT_NE(module.get(), nullptr) << "LoadLibraryW failed: " << GetLastError();
    const FARPROC function = GetProcAddress(module.get(), library.function);
    ASSERT_NE(function, nullptr);

    Host host;
    host.camera.response = Answer(library);
    ASSERT_EQ(library.call(function, &host.session), S_OK);
    ASSERT_EQ(host.camera.calls.size(), 1u);
    const WiaCamera::Call& call = host.camera.calls[0];
    const CamSession& s = host.session;
    EXPECT_EQ(call.code, kEscapePtpVendorCommand);
    EXPECT_EQ(call.in, library.longPair ? s.longCommand : s.shortCommand);
    EXPECT_EQ(call.inSize, s.lastCommandLength);
    EXPECT_EQ(call.out, library.longPair ? s.longResponse : s.shortResponse);
    EXPECT_EQ(call.outSize, library.longPair ? s.longResponseSize : s.shortResponseSize);
    EXPECT_EQ(call.actualOnEntry, 0u);
    EXPECT_EQ(call.in[0] | call.in[1] << 8, library.opCode);
    EXPECT_EQ(s.lastResponseLength, 30 + library.readData.size());
    EXPECT_EQ(host.camera.otherCalls, 0) << "the SDK called a method other than Escape";
  }
}

TEST(WindowsHost, EscapeFailuresAndRefusalsComeBackAsTheyWere) {
  for (const Library& library : kLibraries) {
    SCOPED_TRACE(library.function);
    Loaded module(library);
    ASSERT_NE(module.get(), nullptr);
    const FARPROC function = GetProcAddress(module.get(), library.function);
    ASSERT_NE(function, nullptr);

    Host failing;
    failing.camera.response = Answer(library);
    failing.camera.result = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    EXPECT_EQ(library.call(function, &failing.session), HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));

    Host busy;
    busy.camera.response = Answer(library, 0x2019);  // Device Busy
    EXPECT_EQ(library.call(function, &busy.session), CAM_DEVICE_RESULT(0x2019));
    EXPECT_EQ(static_cast<uint32_t>(library.call(function, &busy.session)), 0xA0002019u);
  }
}

TEST(WindowsHost, EveryLibraryCarriesFileAndProductVersion0004) {
  for (const Library& library : kLibraries) {
    SCOPED_TRACE(library.function);
    const std::wstring path = ExecutableDirectory() + library.file;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource";
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000004u);

    // A string of the resource's US English table; empty when it has none.
    const auto stringValue = [&](const wchar_t* key) {
      const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
      wchar_t* text = nullptr;
      UINT length = 0;
      const bool found = VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text),
                                        &length) && text != nullptr;
      return found ? std::wstring(text) : std::wstring();
    };
    std::string texts;
    for (const wchar_t* key : {L"FileVersion", L"ProductVersion"}) {
      EXPECT_EQ(stringValue(key), L"0.0.0.4") << Narrow(key);
      texts += " " + Narrow(key) + " " + Narrow(stringValue(key).c_str());
    }
    std::printf("%s:%s (fixed %u.%u.%u.%u / %u.%u.%u.%u)\n", Narrow(library.file).c_str(),
                texts.c_str(), HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS),
                HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));

    // What a Windows user sees in the file's properties.
    for (const wchar_t* key : {L"CompanyName", L"ProductName", L"FileDescription", L"LegalCopyright"})
      EXPECT_FALSE(stringValue(key).empty()) << Narrow(key);
  }
}

}  // namespace
