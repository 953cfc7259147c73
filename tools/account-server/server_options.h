// The command line of zelvix-account-server.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "account_server.h"
#include "request_handler.h"

namespace launcher::account_server {

struct ServerOptions {
  ServerConfig server;
  HandlerConfig handler;
  std::string database = "zelvix-accounts.db";  // an SQLite file or a PostgreSQL location
  StoreOptions store;
  std::vector<std::pair<std::string, std::string>> addAccounts;  // ID, password (UTF-8)
  bool help = false;

  // Accounts whose password is read from standard input, one line each in this order.
  std::vector<std::string> addAccountsFromInput;
  // A file of "ID:PASSWORD" lines, readable by its owner only; empty: none.
  std::string accountsFile;
  // Below this much free space on the SQLite database's disk registrations answer "server
  // busy"; 0 turns the check off. Not checked for PostgreSQL (its disk is the database
  // server's).
  std::uint64_t minFreeBytes = 64ull << 20;
  bool minFreeGiven = false;
  // What the host should change (a secret on the command line): printed on stderr at start.
  std::vector<std::string> warnings;
};

// Options as "--name value" or "--name=value". The text on failure names the bad option.
std::variant<ServerOptions, std::string> ParseServerOptions(const std::vector<std::string>& args);

std::string HelpText();

}  // namespace launcher::account_server
