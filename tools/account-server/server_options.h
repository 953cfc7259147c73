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
};

// Options as "--name value" or "--name=value". The text on failure names the bad option.
std::variant<ServerOptions, std::string> ParseServerOptions(const std::vector<std::string>& args);

std::string HelpText();

}  // namespace launcher::account_server
