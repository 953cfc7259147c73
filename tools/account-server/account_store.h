// The accounts, in one SQLite file created on first use. All access goes through one connection
// behind a mutex: requests are short, and SQLite serialises writers anyway.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "password_hash.h"

struct sqlite3;

namespace launcher::account_server {

// Any failure of the database (open, schema, a statement). Requests turn it into "server busy".
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredAccount {
  std::int32_t number = 0;  // the LaunchNumber of the account
  StoredPassword password;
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
  // Opens or creates the file (readable by its owner only when created here) and its table.
  explicit AccountStore(const std::string& path);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // The new account's number, or nothing when the ID is taken.
  std::optional<std::int32_t> Create(const NewAccount& account);
  std::optional<StoredAccount> Find(const std::string& id);
  // Replaces the stored password of an existing account; false when there is no such account.
  bool SetPassword(const std::string& id, const StoredPassword& password);
  // Remembers the session token handed out, for the game server to check.
  void RecordLogin(std::int32_t number, const std::string& token);

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace launcher::account_server
