/*
 * Keeps accounts in one SQLite database through a single connection guarded by mutex_. The
 * constructor makes private folders and a private file, opens the connection, creates the table
 * and adds any columns an older table lacks. Each public method then takes the lock, prepares one
 * Statement, binds its values, steps it and reads the outcome. Statement turns every SQLite
 * failure into a StoreError but reports a UNIQUE violation as SQLITE_CONSTRAINT, which Create
 * reads as a taken ID and RecordLogin as a token already held. Updates learn whether a row matched
 * from sqlite3_changes, which the lock keeps tied to the statement just run.
 */
#include "sqlite_account_store.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace launcher::account_server {

namespace {

// The table a new database starts with. IF NOT EXISTS leaves an existing table as it is, so an
// older table gets its missing columns only through kMigrations. AUTOINCREMENT keeps the numbers
// of deleted rows from being handed out again.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS accounts ("
    " number INTEGER PRIMARY KEY AUTOINCREMENT,"
    " id BLOB NOT NULL UNIQUE,"
    " nickname BLOB NOT NULL,"
    " gender INTEGER NOT NULL,"
    " email BLOB NOT NULL,"
    " salt BLOB NOT NULL,"
    " iterations INTEGER NOT NULL,"
    " password_hash BLOB NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " last_login_at INTEGER,"
    " session_token TEXT,"
    " hash_scheme TEXT NOT NULL DEFAULT 'pbkdf2-sha256',"
    " memory_kib INTEGER NOT NULL DEFAULT 0,"
    " disabled_reason TEXT)";

// Tables of servers before Argon2id lack the scheme columns: their rows are PBKDF2, which is
// what the defaults say. Tables from before the host could disable accounts lack that column:
// every account in them is enabled (NULL). One holder per session token keeps tokens unique.
struct Migration {
  const char* column;
  const char* sql;
};
// Applied in this order, each only when HasColumn finds its column absent, so opening the same
// file again runs none of them. The added columns carry the same defaults as kSchema, so old and
// new tables read alike.
constexpr Migration kMigrations[] = {
    {"hash_scheme",
     "ALTER TABLE accounts ADD COLUMN hash_scheme TEXT NOT NULL DEFAULT 'pbkdf2-sha256'"},
    {"memory_kib", "ALTER TABLE accounts ADD COLUMN memory_kib INTEGER NOT NULL DEFAULT 0"},
    {"disabled_reason", "ALTER TABLE accounts ADD COLUMN disabled_reason TEXT"},
};
// SQLite treats NULLs in a unique index as distinct, so any number of accounts may have no token,
// while the same token stored on a second account fails as a constraint.
constexpr const char* kTokenIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS accounts_session_token ON accounts (session_token)";

// Seconds since the Unix epoch, the unit of created_at and last_login_at.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One prepared statement, finalised on every path out.
class Statement {
 public:
  // Compiles sql once for this object; a failure throws StoreError with SQLite's message for the
  // connection.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // Copying would finalise the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need not outlive the
  // bind.
  void Blob(int index, const void* data, std::size_t size) {
    // A zero-length blob must still be a blob, not NULL: pass a valid pointer.
    static const char kEmpty = 0;
    if (sqlite3_bind_blob(stmt_, index, size ? data : &kEmpty, static_cast<int>(size),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail("bind");
    }
  }
  void Blob(int index, const std::string& s) { Blob(index, s.data(), s.size()); }
  void Blob(int index, const std::vector<std::uint8_t>& v) { Blob(index, v.data(), v.size()); }
  void Int(int index, std::int64_t v) {
    if (sqlite3_bind_int64(stmt_, index, v) != SQLITE_OK) Fail("bind");
  }
  void TextValue(int index, const std::string& s) {
    if (sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
      Fail("bind");
    }
  }

  // SQLITE_ROW, SQLITE_DONE or SQLITE_CONSTRAINT; anything else raises.
  int Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    // Masking keeps the primary code, so an extended code such as a UNIQUE violation still comes
    // back as SQLITE_CONSTRAINT; each caller decides what a constraint means.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) return SQLITE_CONSTRAINT;
    Fail("step");
  }

  std::int64_t ColumnInt(int col) { return sqlite3_column_int64(stmt_, col); }
  bool ColumnIsNull(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::optional<std::string> OptionalText(int col) {
    // NULL gives nullopt, so a disabled_reason of NULL reads as an enabled account.
    if (ColumnIsNull(col)) return std::nullopt;
    return ColumnText(col);
  }
  std::string ColumnText(int col) {
    // A NULL column gives a null pointer and so an empty string. The byte count is read after the
    // text so that it counts the same converted value, and zero bytes inside the text are kept.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::vector<std::uint8_t> ColumnBlob(int col) {
    // A zero-length blob also comes back as a null pointer, so both NULL and an empty blob give an
    // empty vector.
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>{};
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw StoreError(std::string("database ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw StoreError("database setup: " + text);
  }
}

bool HasColumn(sqlite3* db, const char* column) {
  Statement info(db, "SELECT 1 FROM pragma_table_info('accounts') WHERE name = ?1");
  info.TextValue(1, column);
  return info.Step() == SQLITE_ROW;
}

// Binds salt, iterations, hash, scheme name and memory to five consecutive parameters starting at
// first, in that order, so each SQL statement must list its password columns the same way: Create
// passes 6 for ?6 to ?10, the updates pass 1 for ?1 to ?5.
void BindPassword(Statement& statement, int first, const StoredPassword& password) {
  statement.Blob(first, password.salt);
  statement.Int(first + 1, password.iterations);
  statement.Blob(first + 2, password.hash);
  statement.TextValue(first + 3, SchemeName(password.scheme));
  statement.Int(first + 4, password.memoryKib);
}

// Makes the missing folders above the database file, each readable by its owner only (they
// hold password hashes); folders that exist are left as they are. Raises StoreError saying
// what to do when one cannot be made.
void MakeFolderOf(const std::string& path) {
  namespace fs = std::filesystem;
  // Made absolute first, so a bare file name such as accounts.db still has the working folder as
  // its parent.
  const fs::path folder = fs::absolute(fs::path(path)).parent_path();
  std::error_code ec;
  // A folder that already exists returns here with its permissions untouched.
  if (fs::is_directory(folder, ec)) return;
  std::vector<fs::path> missing;
  // Walks up collecting each folder that does not exist yet, deepest first: for /srv/a/b/db.sqlite
  // with only /srv present, missing holds /srv/a/b then /srv/a. The root check ends the walk once
  // a path is its own parent.
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // Created from the top down, since each folder needs its parent; a false return with no error
  // means the folder appeared meanwhile, which is accepted.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fs::create_directory(*it, ec) && ec) {
      throw StoreError("cannot make the folder " + it->string() + " for the account database: " +
                       ec.message() + "; make it yourself (mkdir -p -m 700 " + folder.string() +
                       ") as a user who may, or give --db a file in a folder this user can write");
    }
    // Replaces whatever mode the umask gave with owner read, write and search only.
    fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // Also catches a folder path that exists as a file, which the walk skips because it exists.
  if (!fs::is_directory(folder, ec)) {
    throw StoreError("the account database's folder " + folder.string() +
                     " is not a folder; give --db a file in a folder");
  }
}

}  // namespace

SqliteAccountStore::SqliteAccountStore(const std::string& path, bool createMissing) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // ":memory:" is SQLite's name for a private in-memory database, so no file, folder or journal
  // mode applies to it.
  const bool memory = path == ":memory:";
  // With createMissing false a missing file throws before any folder or file is made.
  if (!memory && !createMissing && !fs::exists(path, ec)) {
    throw StoreError("there is no account database " + path +
                     ": give --db the file the server uses (the service's is "
                     "/var/lib/zelvix-account-server/accounts.sqlite)");
  }
  if (!memory) MakeFolderOf(path);
  // The file holds password hashes: create it private before SQLite opens it (its journal
  // files take the same mode).
  if (!memory && !fs::exists(path, ec)) {
    { std::ofstream create(path, std::ios::binary | std::ios::app); }
    // Owner read and write only, set on the empty file before SQLite first writes to it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
  }
  // FULLMUTEX opens the connection in serialised mode, on top of mutex_; CREATE covers the
  // in-memory case.
  const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may hand back a connection even when opening fails, and that connection must still be
    // closed; a null db_ means none could be allocated.
    std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StoreError("cannot open the account database " + path + ": " + text +
                     " (check that its folder is writable by the user the server runs as)");
  }
  try {
    // Waits up to 5000 ms for a lock held by another connection to the file before a step reports
    // busy.
    sqlite3_busy_timeout(db_, 5000);
    // WAL keeps a reader of the file (a backup, an administrator) from blocking logins.
    if (!memory) Exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    Exec(db_, kSchema);
    for (const Migration& m : kMigrations) {
      if (!HasColumn(db_, m.column)) Exec(db_, m.sql);
    }
    Exec(db_, kTokenIndex);
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

SqliteAccountStore::~SqliteAccountStore() { sqlite3_close(db_); }

// Returns the new account's number, or nullopt when the UNIQUE id constraint refuses a duplicate
// ID.
std::optional<std::int32_t> SqliteAccountStore::Create(const NewAccount& account) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO accounts (id, nickname, gender, email, created_at, salt,"
                   " iterations, password_hash, hash_scheme, memory_kib)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  insert.Blob(1, account.id);
  insert.Blob(2, account.nickname);
  insert.Int(3, account.gender);
  insert.Blob(4, account.email);
  insert.Int(5, NowSeconds());
  BindPassword(insert, 6, account.password);
  if (insert.Step() == SQLITE_CONSTRAINT) return std::nullopt;
  // The lock keeps any other insert from running between the step and this read, so the rowid is
  // this row's.
  const std::int64_t number = sqlite3_last_insert_rowid(db_);
  // The launcher carries the number as Int32; past that the account cannot be used.
  if (number > INT32_MAX) throw StoreError("account numbers exhausted");
  return static_cast<std::int32_t>(number);
}

// Looks the account up by its ID bytes, and no row gives nullopt. A stored scheme name that
// SchemeFromName does not know throws instead of returning an account.
std::optional<StoredAccount> SqliteAccountStore::Find(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement select(db_,
                   "SELECT number, salt, iterations, password_hash, hash_scheme, memory_kib,"
                   " disabled_reason FROM accounts WHERE id = ?1");
  select.Blob(1, id);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  StoredAccount account;
  account.number = static_cast<std::int32_t>(select.ColumnInt(0));
  account.password.salt = select.ColumnBlob(1);
  account.password.iterations = static_cast<int>(select.ColumnInt(2));
  account.password.hash = select.ColumnBlob(3);
  if (!SchemeFromName(select.ColumnText(4), account.password.scheme)) {
    throw StoreError("account with an unknown hash scheme " + select.ColumnText(4));
  }
  account.password.memoryKib = static_cast<std::uint32_t>(select.ColumnInt(5));
  account.disabledReason = select.OptionalText(6);
  return account;
}

// Replaces all five password columns of the account with this ID; false when no row has that ID.
bool SqliteAccountStore::SetPassword(const std::string& id, const StoredPassword& password) {
  std::lock_guard lock(mutex_);
  Statement update(db_,
                   "UPDATE accounts SET salt = ?1, iterations = ?2, password_hash = ?3,"
                   " hash_scheme = ?4, memory_kib = ?5 WHERE id = ?6");
  BindPassword(update, 1, password);
  update.Blob(6, id);
  update.Step();
  return sqlite3_changes(db_) > 0;
}

// Rewrites the password only while password_hash still equals oldHash, so if the hash changed
// after it was read, nothing is written and the result is false.
bool SqliteAccountStore::UpgradePassword(std::int32_t number,
                                         const std::vector<std::uint8_t>& oldHash,
                                         const StoredPassword& password) {
  std::lock_guard lock(mutex_);
  Statement update(db_,
                   "UPDATE accounts SET salt = ?1, iterations = ?2, password_hash = ?3,"
                   " hash_scheme = ?4, memory_kib = ?5 WHERE number = ?6 AND password_hash = ?7");
  BindPassword(update, 1, password);
  update.Int(6, number);
  update.Blob(7, oldHash);
  update.Step();
  return sqlite3_changes(db_) > 0;
}

// Stores the login time and the token. False only when the unique index finds the token on another
// account; an unknown number changes nothing and still returns true.
bool SqliteAccountStore::RecordLogin(std::int32_t number, const std::string& token) {
  std::lock_guard lock(mutex_);
  Statement update(db_,
                   "UPDATE accounts SET last_login_at = ?1, session_token = ?2 WHERE number = ?3");
  update.Int(1, NowSeconds());
  update.TextValue(2, token);
  update.Int(3, number);
  return update.Step() != SQLITE_CONSTRAINT;
}

// Every account in number order. The id and nickname are read as blobs and copied byte for byte
// into the summary's strings, and lastLoginAt stays unset for an account that never logged in.
std::vector<AccountSummary> SqliteAccountStore::List() {
  std::lock_guard lock(mutex_);
  Statement select(db_,
                   "SELECT number, id, nickname, created_at, last_login_at, disabled_reason"
                   " FROM accounts ORDER BY number");
  std::vector<AccountSummary> accounts;
  while (select.Step() == SQLITE_ROW) {
    AccountSummary& a = accounts.emplace_back();
    a.number = static_cast<std::int32_t>(select.ColumnInt(0));
    const auto id = select.ColumnBlob(1);
    const auto nickname = select.ColumnBlob(2);
    a.id.assign(id.begin(), id.end());
    a.nickname.assign(nickname.begin(), nickname.end());
    a.createdAt = select.ColumnInt(3);
    if (!select.ColumnIsNull(4)) a.lastLoginAt = select.ColumnInt(4);
    a.disabledReason = select.OptionalText(5);
  }
  return accounts;
}

// A reason disables the account and clears its session token; nullopt re-enables it and leaves the
// token as it is. True when a row with this ID exists.
bool SqliteAccountStore::SetDisabled(const std::string& id,
                                     const std::optional<std::string>& reason) {
  std::lock_guard lock(mutex_);
  if (reason) {
    Statement update(db_,
                     "UPDATE accounts SET disabled_reason = ?1, session_token = NULL"
                     " WHERE id = ?2");
    update.TextValue(1, *reason);
    update.Blob(2, id);
    update.Step();
  } else {
    Statement update(db_, "UPDATE accounts SET disabled_reason = NULL WHERE id = ?1");
    update.Blob(1, id);
    update.Step();
  }
  return sqlite3_changes(db_) > 0;
}

}  // namespace launcher::account_server
