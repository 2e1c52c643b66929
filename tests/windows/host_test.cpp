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

    std::string texts;
    for (const wchar_t* key : {L"FileVersion", L"ProductVersion"}) {
      const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
      wchar_t* text = nullptr;
      UINT length = 0;
      ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text),
                                 &length)) << Narrow(key);
      EXPECT_EQ(std::wstring(text), L"0.0.0.4") << Narrow(key);
      texts += " " + Narrow(key) + " " + Narrow(text);
    }
    std::printf("%s:%s (fixed %u.%u.%u.%u / %u.%u.%u.%u)\n", Narrow(library.file).c_str(),
                texts.c_str(), HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS),
                HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
  }
}

}  // namespace
