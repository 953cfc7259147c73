// The accounts in one SQLite file created on first use. All access goes through one connection
// behind a mutex: requests are short, and SQLite serialises writers anyway.
#pragma once

#include <mutex>
#include <string>

#include "account_store.h"

struct sqlite3;

namespace launcher::account_server {

class SqliteAccountStore : public AccountStore {
 public:
  // Opens or creates the file (readable by its owner only when created here) and its table;
  // a table of an older server gains the columns of the hash scheme.
  explicit SqliteAccountStore(const std::string& path);
  ~SqliteAccountStore() override;
  SqliteAccountStore(const SqliteAccountStore&) = delete;
  SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

  std::optional<std::int32_t> Create(const NewAccount& account) override;
  std::optional<StoredAccount> Find(const std::string& id) override;
  bool SetPassword(const std::string& id, const StoredPassword& password) override;
  bool UpgradePassword(std::int32_t number, const std::vector<std::uint8_t>& oldHash,
                       const StoredPassword& password) override;
  bool RecordLogin(std::int32_t number, const std::string& token) override;

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace launcher::account_server
