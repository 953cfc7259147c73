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
  // Opens or creates the file (readable by its owner only when created here, in folders made
  // owner-only when missing) and its table; a table of an older server gains the columns it
  // lacks. With `createMissing` false a missing file is an error instead.
  explicit SqliteAccountStore(const std::string& path, bool createMissing = true);
  ~SqliteAccountStore() override;
  SqliteAccountStore(const SqliteAccountStore&) = delete;
  SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

  std::optional<std::int32_t> Create(const NewAccount& account) override;
  std::optional<StoredAccount> Find(const std::string& id) override;
  bool SetPassword(const std::string& id, const StoredPassword& password) override;
  bool UpgradePassword(std::int32_t number, const std::vector<std::uint8_t>& oldHash,
                       const StoredPassword& password) override;
  bool RecordLogin(std::int32_t number, const std::string& token) override;
  std::vector<AccountSummary> List() override;
  bool SetDisabled(const std::string& id, const std::optional<std::string>& reason) override;

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace launcher::account_server
