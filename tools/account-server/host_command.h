// The host's commands on the account database, run beside (or without) a serving server:
//   zelvix-account-server admin list | add ID | reset-password ID | disable ID REASON | enable ID
// with the same --db and PostgreSQL options as the server. A running server sees every change
// at the account's next login.
#pragma once

#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "account_store.h"
#include "password_hash.h"

namespace launcher::account_server {

struct HostCommand {
  std::string action;              // "list", "add", "reset-password", "disable" or "enable"
  std::vector<std::string> words;  // what follows the action
  std::string database = "zelvix-accounts.db";
  StoreOptions store;
  HashCost hashCost = kMinimumHashCost;
  std::vector<std::string> warnings;
  bool help = false;
};

// The arguments after "admin". The text on failure says what is wrong.
std::variant<HostCommand, std::string> ParseHostCommand(const std::vector<std::string>& args);

std::string HostCommandHelp();

// Runs the command on `store`: a new password comes from `in` (one line), results go to `out`,
// refusals to `err`. The exit code: 0 done, 1 refused (no such account, a bad password or
// reason), 2 a wrong command line. Database failures raise StoreError.
int RunHostCommand(const HostCommand& command, AccountStore& store, std::istream& in,
                   std::ostream& out, std::ostream& err);

// The reason as it is stored and shown: blanks at either end removed and a full stop added
// when it does not end a sentence (the launcher's message goes on after it). Raises
// std::invalid_argument, saying why, for an empty reason, one with control characters, one
// that is not UTF-8 or one longer than the launcher's detail field holds.
std::string NormalizedReason(const std::string& utf8Reason);

// The detail text a disabled account's login gets: the reason in the launcher's code page
// (GB18030, the same bytes as ASCII for an ASCII reason).
std::string SuspendedDetail(const std::string& utf8Reason);

}  // namespace launcher::account_server
