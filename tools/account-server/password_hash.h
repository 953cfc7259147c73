// How the server keeps passwords: the launcher sends SHA-256 of the password, unsalted, so a
// leaked copy of that digest would log in anywhere the same password is used. The server
// therefore stores only a salted, slow hash of the digest: Argon2id (memory-hard, through
// libsodium) for every password set now, with its cost stored beside it so the cost can be
// raised later; PBKDF2-HMAC-SHA256 rows of older databases still verify and are rewritten as
// Argon2id at their next successful login.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher::account_server {

inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kPasswordHashSize = 32;
// The PBKDF2 cost of the rows written before Argon2id.
inline constexpr int kPbkdf2Iterations = 10000;

enum class HashScheme { kPbkdf2Sha256, kArgon2id };

// The names stored in the database.
const char* SchemeName(HashScheme scheme);
// False for a name this server does not know.
bool SchemeFromName(const std::string& name, HashScheme& scheme);

// Argon2id cost: memory in KiB and passes (libsodium always uses one lane).
struct HashCost {
  std::uint32_t memoryKib = 19 * 1024;
  std::uint32_t passes = 2;
};
// The least cost current guidance accepts (19 MiB, 2 passes); the default.
inline constexpr HashCost kMinimumHashCost{19 * 1024, 2};
// The least libsodium computes; only for tests, where the hash is not what is tested.
inline constexpr HashCost kTestHashCost{8, 1};

struct StoredPassword {
  HashScheme scheme = HashScheme::kArgon2id;
  std::vector<std::uint8_t> salt;
  int iterations = 0;           // PBKDF2 iterations, or Argon2id passes
  std::uint32_t memoryKib = 0;  // Argon2id only
  std::vector<std::uint8_t> hash;
};

// A fresh random salt and the Argon2id hash of the digest under it. Raises std::runtime_error
// when the random source or the hash fails (out of memory, say).
StoredPassword HashDigest(const std::string& digest, const HashCost& cost);

// A PBKDF2 row as older servers wrote it (for tests and for checking migrations).
StoredPassword HashDigestPbkdf2(const std::string& digest, int iterations = kPbkdf2Iterations);

// Recomputes the hash with the stored scheme, salt and cost and compares in constant time.
// False for a row whose cost or sizes no hash could have produced.
bool DigestMatches(const std::string& digest, const StoredPassword& stored);

// True when the row should be rewritten after a successful login: an older scheme, or a cost
// below the one configured now.
bool NeedsRehash(const StoredPassword& stored, const HashCost& cost);

// A session token for the game client: 32 upper-case hex digits from 16 random bytes
// (printable ASCII, no blanks, so it passes the launcher's command line unchanged).
std::string NewSessionToken();

// The digest the launcher sends for a password: SHA-256 over its GB18030 bytes as 64 upper-case
// hex digits; empty for an empty password. `utf8Password` is converted with ICU; raises
// std::runtime_error when it is not valid UTF-8.
std::string LauncherDigestOf(const std::string& utf8Password);

// The GB18030 bytes of a UTF-8 text (for the byte limits the launcher applies).
std::string ToGb18030(const std::string& utf8);

}  // namespace launcher::account_server
