// How the server keeps passwords: the launcher sends SHA-256 of the password, unsalted, so a
// leaked copy of that digest would log in anywhere the same password is used. The server
// therefore stores only PBKDF2-HMAC-SHA256 over the digest with a random salt per account.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher::account_server {

inline constexpr int kPasswordIterations = 10000;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kPasswordHashSize = 32;

struct StoredPassword {
  std::vector<std::uint8_t> salt;
  int iterations = kPasswordIterations;
  std::vector<std::uint8_t> hash;
};

// A fresh random salt and the hash of the digest under it. Raises std::runtime_error when the
// random source or the hash fails.
StoredPassword HashDigest(const std::string& digest, int iterations = kPasswordIterations);

// Recomputes the hash with the stored salt and iterations and compares in constant time.
bool DigestMatches(const std::string& digest, const StoredPassword& stored);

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
