#include "demo_sha256.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#include "demo_text.h"
#else
#include <openssl/crypto.h>
#include <openssl/evp.h>
#endif

namespace camsdk_demo {
namespace {

constexpr size_t kDigestSize = 32;

std::string Hex(const uint8_t (&digest)[kDigestSize]) {
  char hex[2 * kDigestSize + 1];
  for (size_t i = 0; i < kDigestSize; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

#if defined(_WIN32)

struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~Provider() { if (handle) BCryptCloseAlgorithmProvider(handle, 0); }
};
struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~Hash() { if (handle) BCryptDestroyHash(handle); }
};
struct File {
  HANDLE handle;
  ~File() { if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle); }
};

}  // namespace

std::string FileSha256(const std::string& path) {
  File file{CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
  Provider provider;
  Hash hash;
  if (file.handle == INVALID_HANDLE_VALUE ||
      !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(provider.handle, &hash.handle, nullptr, 0, nullptr, 0, 0)))
    return "";
  static uint8_t buffer[1 << 16];
  DWORD n = 0;
  for (;;) {
    if (!ReadFile(file.handle, buffer, sizeof buffer, &n, nullptr)) return "";
    if (n == 0) break;
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.handle, buffer, n, 0))) return "";
  }
  uint8_t digest[kDigestSize];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.handle, digest, sizeof digest, 0))) return "";
  return Hex(digest);
}

#else

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

std::string FileSha256(const std::string& path) {
  // SHA-256 needs nothing of the system's OpenSSL configuration (whose loading keeps a
  // block until exit).
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) return "";
  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
  std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return "";
  static uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) != 0)
    if (EVP_DigestUpdate(context.get(), buffer, n) != 1) return "";
  uint8_t digest[kDigestSize];
  unsigned size = 0;
  if (std::ferror(file.get()) || EVP_DigestFinal_ex(context.get(), digest, &size) != 1 || size != kDigestSize)
    return "";
  return Hex(digest);
}

#endif

}  // namespace camsdk_demo
