// SHA-256 through OpenSSL's EVP interface. OpenSSL's own one-shot SHA256() has the same name as
// this export, so <openssl/sha.h> stays out of this file.
#include <openssl/evp.h>

#include "kvlapi.h"

extern "C" int32_t SHA256(const void* data, int32_t bytes, uint8_t* digest32) {
  if (digest32 == nullptr || bytes < 0 || (data == nullptr && bytes > 0)) return 0;
  static const unsigned char kEmpty = 0;
  unsigned int length = 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  if (EVP_Digest(data != nullptr ? data : &kEmpty, static_cast<size_t>(bytes), digest, &length,
                 EVP_sha256(), nullptr) != 1 ||
      length != 32) {
    return 0;
  }
  for (unsigned int i = 0; i < 32; ++i) digest32[i] = digest[i];
  return 1;
}
