// Where the accounts live. One interface, two back ends: an SQLite file (the embedded default,
// nothing to set up) and a PostgreSQL database that several server instances can share. Every
// method is safe to call from any worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "password_hash.h"

namespace launcher::account_server {

// Any failure of the database (open, schema, a statement, a lost connection). Requests turn it
// into "server busy".
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredAccount {
  std::int32_t number = 0;  // the LaunchNumber of the account
  StoredPassword password;
  // Set while the host has disabled the account: the reason, as the host wrote it (UTF-8).
  std::optional<std::string> disabledReason;
};

// One account as the host's listing shows it.
struct AccountSummary {
  std::int32_t number = 0;
  std::string id;        // bytes as registered
  std::string nickname;  // bytes as registered (GB18030 from the launcher)
  std::int64_t createdAt = 0;                // seconds since 1970, UTC
  std::optional<std::int64_t> lastLoginAt;  // never logged in: nothing
  std::optional<std::string> disabledReason;
};

struct NewAccount {
  std::string id;  // bytes as sent; unique
  std::string nickname;
  std::int32_t gender = 0;
  std::string email;
  StoredPassword password;
};

class AccountStore {
 public:
  virtual ~AccountStore() = default;

  // The new account's number, or nothing when the ID is taken (also when another instance
  // takes it at the same moment).
  virtual std::optional<std::int32_t> Create(const NewAccount& account) = 0;
  virtual std::optional<StoredAccount> Find(const std::string& id) = 0;
  // Replaces the stored password of an existing account; false when there is no such account.
  virtual bool SetPassword(const std::string& id, const StoredPassword& password) = 0;
  // Rewrites the password of account `number` with a stronger hash of the same password, but
  // only while its stored hash is still `oldHash`: a password changed meanwhile stays.
  virtual bool UpgradePassword(std::int32_t number, const std::vector<std::uint8_t>& oldHash,
                               const StoredPassword& password) = 0;
  // Remembers the session token handed out, for the game server to check. False when another
  // account holds the same token (the caller draws a new one): tokens are unique across every
  // instance sharing the database.
  virtual bool RecordLogin(std::int32_t number, const std::string& token) = 0;

  // Every account, in the order of their numbers.
  virtual std::vector<AccountSummary> List() = 0;
  // Disables the account with `reason` (its session token is forgotten, so the game server no
  // longer accepts the last login's), or enables it again with nothing. False when there is no
  // such account.
  virtual bool SetDisabled(const std::string& id, const std::optional<std::string>& reason) = 0;
};

struct StoreOptions {
  // Connections each PostgreSQL store keeps at most; requests beyond wait for a free one.
  unsigned connections = 4;
  // How long a request waits for the database (connecting, a free connection, a statement)
  // before it is answered "server busy".
  std::chrono::milliseconds timeout{5000};
  // False: an SQLite file that does not exist yet is an error rather than a new database (the
  // host's commands work on the server's database, never on a new empty one).
  bool createMissing = true;
};

// True when `location` names a PostgreSQL database: a postgresql:// or postgres:// URI, or a
// libpq connection string ("host=db1 dbname=accounts"). Anything else is an SQLite file.
bool IsPostgresLocation(const std::string& location);

// `location` for the log: a PostgreSQL password is replaced by "***".
std::string DescribeLocation(const std::string& location);

// Opens the store at `location`, creating or migrating its schema; an SQLite file's missing
// folders are created readable by their owner only. Raises StoreError.
std::unique_ptr<AccountStore> OpenAccountStore(const std::string& location,
                                               const StoreOptions& options = {});

// True when `location` holds a password a local user could read in the process list (a
// PostgreSQL URI or connection string with a password in it).
bool LocationHasPassword(const std::string& location);

}  // namespace launcher::account_server
