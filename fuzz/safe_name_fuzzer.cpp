// The safe file name of any bytes (camptp_safe_file_name): every promise camptp.h makes of
// it, checked on every input by the tests' own reading of them (safe_name_promises.h):
// never empty, well-formed UTF-8 cut at a character, at most 200 bytes, no refused or
// control character, no leading or trailing dot or space, no name Windows reserves,
// "object-<handle>" for an empty name, a safe name left as it is, its own safe name.
//
// Input: the bytes of the name (up to the first NUL, as the C call reads them); the
// handle is the input's size.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "testing/safe_name_promises.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string name(bytes, strnlen(bytes, size));
  const std::string broken = camsdk_test::SafeNamePromiseBroken(name, static_cast<uint32_t>(size));
  if (!broken.empty()) {
    std::fprintf(stderr, "safe name: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
