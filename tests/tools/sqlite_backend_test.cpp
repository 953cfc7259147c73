// The store suite on SQLite, and the step every existing SQLite file takes once: a table of an
// older server (PBKDF2 rows, no hash scheme columns) is migrated in place at start and its
// accounts keep logging in.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "password_hash.h"
#include "tools/account_store_suite.h"
#include "tools/launcher_exchange.h"

namespace launcher::testing {
namespace {

namespace srv = account_server;

// Runs the first statement of `sql` on the file at `path` and returns every result row, each
// column read as its raw bytes. INTEGER columns come back in text form, such as "1", and NULL
// comes back as "". Failures are recorded as non-fatal expectations, so the caller still gets
// whatever rows were read.
Rows SqliteQuery(const std::string& path, const std::string& sql) {
  Rows rows;
  sqlite3* db = nullptr;
  // SQLITE_OPEN_CREATE lets the migration tests call this on a fresh path to create the old table.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  int rc = SQLITE_ROW;
  // The loop ends on SQLITE_DONE or on any error code; the check after the loop tells which one it
  // was.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      // The length comes from sqlite3_column_bytes after the blob call and is passed explicitly,
      // so embedded zero bytes survive. A NULL gives a null pointer with 0 bytes, hence "".
      row.emplace_back(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
    }
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
  // The statement is finalized before the close, because sqlite3_close refuses with SQLITE_BUSY
  // while a statement is still open.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// One backend for the shared suite: its name, a function that places the database file inside the
// scratch dir, and SqliteQuery for reading rows directly.
INSTANTIATE_TEST_SUITE_P(
    Sqlite, AccountStoreSuite,
    ::testing::Values(Backend{
        "sqlite", [](const std::filesystem::path& dir) { return (dir / "accounts.db").string(); },
        SqliteQuery}),
    BackendName);

TEST(AccountStoreMigration, AnOlderSqliteFileKeepsItsAccountsAndGainsArgon2id) {
  ScratchDir dir;
  const std::string path = (dir.Path() / "old.db").string();
  // The table exactly as servers before Argon2id created it, with one of their rows.
  SqliteQuery(path,
              "CREATE TABLE accounts (number INTEGER PRIMARY KEY AUTOINCREMENT,"
              " id BLOB NOT NULL UNIQUE, nickname BLOB NOT NULL, gender INTEGER NOT NULL,"
              " email BLOB NOT NULL, salt BLOB NOT NULL, iterations INTEGER NOT NULL,"
              " password_hash BLOB NOT NULL, created_at INTEGER NOT NULL,"
              " last_login_at INTEGER, session_token TEXT)");
  // Salt and hash are bound into the row below, while the iterations column is written as a
  // literal in the INSERT.
  const srv::StoredPassword old = srv::HashDigestPbkdf2(srv::LauncherDigestOf("secret"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO accounts (id, nickname, gender, email, salt,"
                               " iterations, password_hash, created_at)"
                               " VALUES (x'6f6c64', x'4f6c64', 130900, x'', ?1, 10000, ?2, 1)",
                               -1, &insert, nullptr),
            SQLITE_OK);
  // SQLITE_STATIC is enough because `old` outlives the step and the finalize.
  sqlite3_bind_blob(insert, 1, old.salt.data(), static_cast<int>(old.salt.size()), SQLITE_STATIC);
  sqlite3_bind_blob(insert, 2, old.hash.data(), static_cast<int>(old.hash.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  // The file is closed before the server opens it, so the server's start meets the old schema
  // untouched.
  sqlite3_close(db);

  HarnessOptions options;
  options.database = path;
  options.hashCost = srv::kTestHashCost;
  RunningServer server(options);
  TestClient client("127.0.0.1", server.Port());
  // A wrong password first must fail and must leave the old row usable for the right one.
  EXPECT_EQ(Decode(client.Exchange(Login(u"old", u"wrong"))).replyState, 3);
  const ReplyOutcome login = Decode(client.Exchange(Login(u"old", u"secret")));
  EXPECT_EQ(login.replyState, 1);
  ASSERT_TRUE(login.loginFields);
  EXPECT_EQ(login.loginFields->launchNumber, 1);
  // After the successful login the row has switched scheme and parameters. Every value is compared
  // as a string because SqliteQuery returns text bytes.
  EXPECT_EQ(SqliteQuery(path, "SELECT hash_scheme, iterations, memory_kib FROM accounts"),
            (Rows{{"argon2id", "1", "8"}}));
  // New accounts continue the old numbering.
  ASSERT_EQ(Decode(client.Exchange(Register(u"new", u"pw"))).replyState, 1);
  const ReplyOutcome second = Decode(client.Exchange(Login(u"new", u"pw")));
  ASSERT_TRUE(second.loginFields);
  // Number 2 follows the old row's 1, so AUTOINCREMENT kept its sequence through the migration.
  EXPECT_EQ(second.loginFields->launchNumber, 2);
}

// A file of the server before accounts could be disabled gains the column at open (twice is
// harmless), keeps its rows, and its accounts are enabled.
TEST(AccountStoreMigration, AFileFromBeforeDisablingGainsTheColumnAndLosesNothing) {
  ScratchDir dir;
  const std::string path = (dir.Path() / "previous.db").string();
  // This table already has the hash scheme columns, but not the column for disabling.
  SqliteQuery(path,
              "CREATE TABLE accounts (number INTEGER PRIMARY KEY AUTOINCREMENT,"
              " id BLOB NOT NULL UNIQUE, nickname BLOB NOT NULL, gender INTEGER NOT NULL,"
              " email BLOB NOT NULL, salt BLOB NOT NULL, iterations INTEGER NOT NULL,"
              " password_hash BLOB NOT NULL, created_at INTEGER NOT NULL,"
              " last_login_at INTEGER, session_token TEXT,"
              " hash_scheme TEXT NOT NULL DEFAULT 'pbkdf2-sha256',"
              " memory_kib INTEGER NOT NULL DEFAULT 0)");
  // The current scheme at the test cost; the row below records 'argon2id' and this memory setting.
  const srv::StoredPassword pw =
      srv::HashDigest(srv::LauncherDigestOf("secret"), srv::kTestHashCost);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO accounts (id, nickname, gender, email, salt,"
                               " iterations, password_hash, created_at, last_login_at,"
                               " session_token, hash_scheme, memory_kib)"
                               " VALUES (x'6f6c64', x'4f6c64', 130900, x'', ?1, ?2, ?3, 7, 9,"
                               " 'T0KEN', 'argon2id', ?4)",
                               -1, &insert, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(insert, 1, pw.salt.data(), static_cast<int>(pw.salt.size()), SQLITE_STATIC);
  sqlite3_bind_int(insert, 2, pw.iterations);
  sqlite3_bind_blob(insert, 3, pw.hash.data(), static_cast<int>(pw.hash.size()), SQLITE_STATIC);
  sqlite3_bind_int(insert, 4, static_cast<int>(pw.memoryKib));
  ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  // A snapshot of every column before any store opens the file; it is compared with the result
  // after the two opens.
  const Rows before = SqliteQuery(path, "SELECT * FROM accounts");

  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open == 0 ? "first open" : "second open");
    // Each store is destroyed at the end of the loop body, so the second pass really reopens the
    // file and reruns the schema step on a file already migrated.
    auto store = srv::OpenAccountStore(path);
    const auto account = store->Find("old");
    ASSERT_TRUE(account);
    EXPECT_FALSE(account->disabledReason);
    EXPECT_TRUE(srv::DigestMatches(srv::LauncherDigestOf("secret"), account->password));
  }
  Rows after = SqliteQuery(path, "SELECT * FROM accounts");
  ASSERT_EQ(after.size(), 1u);
  // ALTER TABLE ADD COLUMN appends, so the new column is the last one in SELECT * order.
  ASSERT_EQ(after[0].size(), before[0].size() + 1) << "one column more";
  EXPECT_EQ(after[0].back(), "") << "enabled (NULL)";
  after[0].pop_back();
  // With the new column removed, every old value is unchanged, including the token 'T0KEN' and
  // both times.
  EXPECT_EQ(after, before);

  auto store = srv::OpenAccountStore(path);
  ASSERT_TRUE(store->SetDisabled("old", std::string("Ask the host.")));
  const auto summaries = store->List();
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].id, "old");
  EXPECT_EQ(summaries[0].nickname, "Old");
  // 7 and 9 are the created_at and last_login_at values from the INSERT.
  EXPECT_EQ(summaries[0].createdAt, 7);
  EXPECT_EQ(summaries[0].lastLoginAt, 9);
  EXPECT_EQ(summaries[0].disabledReason, "Ask the host.");
  // After SetDisabled the row's session token, 'T0KEN' at insert, reads as NULL.
  EXPECT_EQ(SqliteQuery(path, "SELECT session_token IS NULL FROM accounts"), (Rows{{"1"}}));
}

}  // namespace
}  // namespace launcher::testing
