/*
 * Turns the launcher's password digest into stored hashes and checks them. New hashes are Argon2id
 * through libsodium, each with a fresh OpenSSL salt; PBKDF2 rows are recomputed only to verify
 * them. DigestMatches recomputes a row with its own scheme, salt and cost, and NeedsRehash
 * compares that cost with the configured one. Both sides of the login path share one digest:
 * LauncherDigestOf converts UTF-8 to GB18030 through ICU and hashes it with SHA-256 as upper-case
 * hex. The same hex encoding also forms session tokens.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>
#include <unicode/ucnv.h>

#include <stdexcept>

namespace launcher::account_server {

namespace {

std::vector<std::uint8_t> Pbkdf2(const std::string& digest, const std::vector<std::uint8_t>& salt,
                                 int iterations) {
  // The output length is always kPasswordHashSize, whatever the scheme or cost.
  std::vector<std::uint8_t> out(kPasswordHashSize);
  // The hex digest text itself is the PBKDF2 password, with HMAC-SHA256 as the PRF.
  if (iterations < 1 ||
      PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

std::vector<std::uint8_t> Argon2id(const std::string& digest, const std::vector<std::uint8_t>& salt,
                                   std::uint32_t passes, std::uint32_t memoryKib) {
  // sodium_init runs once, on first use; if it fails, every later call throws.
  static const bool ready = sodium_init() >= 0;
  std::vector<std::uint8_t> out(kPasswordHashSize);
  // KiB to bytes in 64 bits: the default 19 × 1024 KiB is 19,922,944 bytes.
  const unsigned long long memory = 1024ull * memoryKib;
  // libsodium's own limits are checked first, so an out-of-range salt or cost throws instead of
  // reaching crypto_pwhash.
  if (!ready || salt.size() != crypto_pwhash_SALTBYTES || passes < crypto_pwhash_OPSLIMIT_MIN ||
      passes > crypto_pwhash_OPSLIMIT_MAX || memory < crypto_pwhash_MEMLIMIT_MIN ||
      memory > crypto_pwhash_MEMLIMIT_MAX ||
      crypto_pwhash(out.data(), out.size(), digest.data(), digest.size(), salt.data(), passes,
                    static_cast<std::size_t>(memory), crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("Argon2id failed (out of memory?)");
  }
  return out;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
    throw std::runtime_error("no random bytes from OpenSSL");
  }
  return out;
}

std::string UpperHex(const unsigned char* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // High nibble first: byte 0x3C becomes "3C".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

}  // namespace

const char* SchemeName(HashScheme scheme) {
  // Any scheme other than kArgon2id gets the PBKDF2 name.
  return scheme == HashScheme::kArgon2id ? "argon2id" : "pbkdf2-sha256";
}

bool SchemeFromName(const std::string& name, HashScheme& scheme) {
  // Names must match exactly, case included. `scheme` is left untouched when nothing matches.
  for (HashScheme s : {HashScheme::kArgon2id, HashScheme::kPbkdf2Sha256}) {
    if (name == SchemeName(s)) {
      scheme = s;
      return true;
    }
  }
  return false;
}

StoredPassword HashDigest(const std::string& digest, const HashCost& cost) {
  StoredPassword stored;
  stored.scheme = HashScheme::kArgon2id;
  stored.salt = RandomBytes(kSaltSize);
  // Argon2id passes go in the shared iterations field, and the memory is stored beside them. That
  // lets DigestMatches and NeedsRehash use the row's own cost later.
  stored.iterations = static_cast<int>(cost.passes);
  stored.memoryKib = cost.memoryKib;
  stored.hash = Argon2id(digest, stored.salt, cost.passes, cost.memoryKib);
  return stored;
}

StoredPassword HashDigestPbkdf2(const std::string& digest, int iterations) {
  StoredPassword stored;
  stored.scheme = HashScheme::kPbkdf2Sha256;
  stored.salt = RandomBytes(kSaltSize);
  stored.iterations = iterations;
  stored.hash = Pbkdf2(digest, stored.salt, iterations);
  return stored;
}

bool DigestMatches(const std::string& digest, const StoredPassword& stored) {
  // A wrong hash size or a non-positive count returns false without hashing.
  if (stored.hash.size() != kPasswordHashSize || stored.iterations < 1) return false;
  std::vector<std::uint8_t> computed;
  if (stored.scheme == HashScheme::kArgon2id) {
    // A row with a cost libsodium refuses can match nothing; it is not a database failure.
    const unsigned long long memory = 1024ull * stored.memoryKib;
    if (stored.salt.size() != crypto_pwhash_SALTBYTES || memory < crypto_pwhash_MEMLIMIT_MIN ||
        memory > crypto_pwhash_MEMLIMIT_MAX) {
      return false;
    }
    computed = Argon2id(digest, stored.salt, static_cast<std::uint32_t>(stored.iterations),
                        stored.memoryKib);
  } else {
    computed = Pbkdf2(digest, stored.salt, stored.iterations);
  }
  // CRYPTO_memcmp takes the same time wherever the first difference lies, and both buffers hold
  // exactly kPasswordHashSize bytes.
  return CRYPTO_memcmp(computed.data(), stored.hash.data(), kPasswordHashSize) == 0;
}

bool NeedsRehash(const StoredPassword& stored, const HashCost& cost) {
  // Example: a row of 2 passes and 19456 KiB needs rewriting once the cost is raised to 3 passes.
  // A PBKDF2 row always needs rewriting. Lowering the configured cost never triggers a rewrite.
  return stored.scheme != HashScheme::kArgon2id ||
         static_cast<std::uint32_t>(stored.iterations) < cost.passes ||
         stored.memoryKib < cost.memoryKib;
}

std::string NewSessionToken() {
  const std::vector<std::uint8_t> bytes = RandomBytes(16);
  return UpperHex(bytes.data(), bytes.size());
}

std::string ToGb18030(const std::string& utf8) {
  // Empty input returns at once, without opening converters.
  if (utf8.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // At most 4 GB18030 bytes per code point, and every code point takes at least one UTF-8 byte.
  std::string out(utf8.size() * 4, '\0');
  UConverter* from = ucnv_open("utf-8", &status);
  // Both opens share `status`; once it holds a failure, later ICU calls do nothing, so one check
  // covers both.
  UConverter* to = ucnv_open("gb18030", &status);
  if (U_SUCCESS(status)) {
    // Invalid UTF-8 must be refused, not turned into substitution characters.
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  char* target = out.data();
  const char* source = utf8.data();
  if (U_SUCCESS(status)) {
    // With reset and flush both true, the whole input is converted in one call, pivoting through
    // ICU's internal buffer.
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source,
                   utf8.data() + utf8.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                   &status);
  }
  // Both converters are closed before any throw; ucnv_close accepts a null converter.
  ucnv_close(from);
  ucnv_close(to);
  // Any failure, including a converter that would not open, is reported as invalid UTF-8.
  if (U_FAILURE(status)) throw std::runtime_error("the text is not valid UTF-8");
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

std::string LauncherDigestOf(const std::string& utf8Password) {
  const std::string bytes = ToGb18030(utf8Password);
  // An empty password gives an empty digest, not the hash of nothing.
  if (bytes.empty()) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  // SHA-256 gives 32 bytes, so the result is 64 hex digits.
  return UpperHex(digest, size);
}

}  // namespace launcher::account_server
