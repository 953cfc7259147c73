/*
 * Decides which back end a location names and opens it. libpq's own parser recognizes connection
 * strings, and its parsed settings are reused to build a log description with the password masked.
 * A text libpq cannot read still counts as PostgreSQL when it starts with a PostgreSQL URI scheme,
 * and OpenAccountStore then refuses it. Every other text is an SQLite file path.
 */
#include "account_store.h"

#include <libpq-fe.h>

#include "postgres_account_store.h"
#include "sqlite_account_store.h"

namespace launcher::account_server {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// The parsed settings of a libpq connection string or URI; null when it is none.
Options ParseConnection(const std::string& location) {
  // The parser's error message is freed unread: callers only need to know whether parsing
  // succeeded.
  char* error = nullptr;
  Options options(PQconninfoParse(location.c_str(), &error), &PQconninfoFree);
  PQfreemem(error);
  return options;
}

}  // namespace

bool IsPostgresLocation(const std::string& location) {
  if (StartsWith(location, "postgresql://") || StartsWith(location, "postgres://")) return true;
  // "host=db1 dbname=accounts": only a text libpq reads as settings, so that a file name with
  // "=" in it stays a file.
  return location.find('=') != std::string::npos && ParseConnection(location) != nullptr;
}

std::string DescribeLocation(const std::string& location) {
  if (!IsPostgresLocation(location)) return location;
  const Options options = ParseConnection(location);
  // An unreadable URI is not echoed, since it may carry a password.
  if (!options) return "PostgreSQL (unreadable connection string)";
  std::string text = "PostgreSQL";
  // libpq ends the option array with an entry whose keyword is null. Settings the location does
  // not give have no value and are skipped, so only what it states is shown.
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    const std::string key = o->keyword;
    text += " " + key + "=" + (key == "password" ? std::string("***") : std::string(o->val));
  }
  return text;
}

bool LocationHasPassword(const std::string& location) {
  if (!IsPostgresLocation(location)) return false;
  const Options options = ParseConnection(location);
  if (!options) return false;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (std::string(o->keyword) == "password" && o->val && *o->val) return true;
  }
  return false;
}

std::unique_ptr<AccountStore> OpenAccountStore(const std::string& location,
                                               const StoreOptions& options) {
  if (IsPostgresLocation(location)) {
    // A text with a PostgreSQL scheme is PostgreSQL even when libpq cannot read it, so it is
    // refused here rather than opened as an SQLite file of that name.
    if (!ParseConnection(location)) {
      throw StoreError("not a valid PostgreSQL connection string: " + DescribeLocation(location));
    }
    return std::make_unique<PostgresAccountStore>(location, options);
  }
  return std::make_unique<SqliteAccountStore>(location, options.createMissing);
}

}  // namespace launcher::account_server
