// SHA-256 through OpenSSL's EVP interface. OpenSSL's own one-shot SHA256() has the same name as
// this export, so <openssl/sha.h> stays out of this file.
//
// libcrypto is loaded on the first digest, not with this library: the launcher needs a digest
// only to log in or register, and a start that does neither never maps it. Its two operations
// are looked up in it alone (RTLD_LOCAL), so nothing else in the process binds to it either.
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <mutex>

#include "kvlapi.h"

// The library by its run-time name (libcrypto.so.3 for OpenSSL 3); a build may name another to
// stand in for a system without it.
#ifndef KVLAPI_DIGEST_LIBRARY
#define KVLAPI_DIGEST_STRING(x) #x
#define KVLAPI_DIGEST_NAME(major) "libcrypto.so." KVLAPI_DIGEST_STRING(major)
#define KVLAPI_DIGEST_LIBRARY KVLAPI_DIGEST_NAME(OPENSSL_VERSION_MAJOR)
#endif

namespace {

using DigestFn = decltype(&EVP_Digest);
using Sha256Fn = decltype(&EVP_sha256);

struct DigestLibrary {
  DigestFn digest = nullptr;
  Sha256Fn sha256 = nullptr;
};

// Loaded once and kept; a failed load is tried again on the next call, as the cause may pass.
const DigestLibrary* Load() {
  static std::mutex mutex;
  static DigestLibrary* loaded = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (loaded != nullptr) return loaded;
  void* handle = dlopen(KVLAPI_DIGEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto digest = reinterpret_cast<DigestFn>(dlsym(handle, "EVP_Digest"));
  auto sha256 = reinterpret_cast<Sha256Fn>(dlsym(handle, "EVP_sha256"));
  if (digest == nullptr || sha256 == nullptr) {
    dlclose(handle);
    return nullptr;
  }
  loaded = new DigestLibrary{digest, sha256};
  return loaded;
}

}  // namespace

extern "C" int32_t SHA256(const void* data, int32_t bytes, uint8_t* digest32) {
  if (digest32 == nullptr || bytes < 0 || (data == nullptr && bytes > 0)) return 0;
  const DigestLibrary* library = Load();
  if (library == nullptr) return 0;
  static const unsigned char kEmpty = 0;
  unsigned int length = 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  if (library->digest(data != nullptr ? data : &kEmpty, static_cast<size_t>(bytes), digest,
                      &length, library->sha256(), nullptr) != 1 ||
      length != 32) {
    return 0;
  }
  for (unsigned int i = 0; i < 32; ++i) digest32[i] = digest[i];
  return 1;
}
