// The SHA-256 of a downloaded file, for the demo to print: from the platform's own
// cryptography (BCrypt on Windows, OpenSSL's libcrypto elsewhere).
#pragma once

#include <string>

namespace camsdk_demo {

// The SHA-256 of the bytes of the file at `path` (UTF-8, on Windows too) as 64 lower-case
// hex digits, or "" when it cannot be read or hashed.
std::string FileSha256(const std::string& path);

}  // namespace camsdk_demo
