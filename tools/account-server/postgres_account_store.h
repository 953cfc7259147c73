// The accounts in a PostgreSQL database that several server instances share. Each instance
// keeps a small pool of connections; the database itself settles every race between instances
// (one winner for an ID registered twice at the same moment, one holder per session token).
// A database that goes away answers "server busy" at once; the pool reconnects by itself.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "account_store.h"

typedef struct pg_conn PGconn;

namespace launcher::account_server {

class PostgresAccountStore : public AccountStore {
 public:
  // Connects once to create or migrate the schema (instances starting together take turns);
  // raises StoreError when the database cannot be reached.
  PostgresAccountStore(std::string connection, StoreOptions options);
  ~PostgresAccountStore() override;
  PostgresAccountStore(const PostgresAccountStore&) = delete;
  PostgresAccountStore& operator=(const PostgresAccountStore&) = delete;

  std::optional<std::int32_t> Create(const NewAccount& account) override;
  std::optional<StoredAccount> Find(const std::string& id) override;
  bool SetPassword(const std::string& id, const StoredPassword& password) override;
  bool UpgradePassword(std::int32_t number, const std::vector<std::uint8_t>& oldHash,
                       const StoredPassword& password) override;
  bool RecordLogin(std::int32_t number, const std::string& token) override;
  std::vector<AccountSummary> List() override;
  bool SetDisabled(const std::string& id, const std::optional<std::string>& reason) override;

  // A connection from the pool, or StoreError when none comes within the time-out. `reused`
  // tells whether it had served before (and so may have died while idle).
  PGconn* Acquire(bool& reused);
  // Back to the pool; a broken connection is closed, and with it every idle one, which a
  // restart of the database has broken as well.
  void Release(PGconn* connection);

 private:
  PGconn* Connect();

  std::string connection_;
  StoreOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<PGconn*> idle_;
  unsigned open_ = 0;  // idle and lent out
};

}  // namespace launcher::account_server
