// zelvix-account-server: the LAN account server the launcher logs in and registers with, and
// (as "zelvix-account-server admin ...") the host's commands on its database.
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "account_server.h"
#include "account_store.h"
#include "free_space_floor.h"
#include "host_command.h"
#include "request_handler.h"
#include "secret_input.h"
#include "server_options.h"

namespace {

using namespace launcher::account_server;

// The prefix marks a non-fatal problem; the program carries on after it.
void Warn(const std::string& text) {
  std::fprintf(stderr, "zelvix-account-server: warning: %s\n", text.c_str());
}

// Exit codes: 2 when ParseHostCommand refuses the arguments, 0 after printing help, and otherwise
// RunHostCommand's own code. Any std::exception from opening the store or running the command ends
// with 1.
int RunAdmin(const std::vector<std::string>& args) {
  auto parsed = ParseHostCommand(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "zelvix-account-server admin: %s\n", error->c_str());
    return 2;
  }
  const HostCommand& command = std::get<HostCommand>(parsed);
  if (command.help) {
    std::fputs(HostCommandHelp().c_str(), stdout);
    return 0;
  }
  // Warnings are printed before the database is opened.
  for (const std::string& w : command.warnings) Warn(w);
  try {
    const std::unique_ptr<AccountStore> store = OpenAccountStore(command.database, command.store);
    return RunHostCommand(command, *store, std::cin, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvix-account-server admin: %s\n", e.what());
    return 1;
  }
}

// Each connection holds a descriptor; so do the listeners, the event loop, the database files
// and connections, and a connection accepted only to be closed at once (over the limit).
// Raises the soft limit as far as the hard one allows, and says so when that is not enough.
void EnsureOpenFiles(const ServerOptions& options) {
  // For example, --max-clients 1000 with 4 store connections needs 1068; the 64 covers the
  // listeners, the event loop, the database files and a connection accepted only to be closed.
  const rlim_t needed = static_cast<rlim_t>(options.server.maxClients) +
                        options.store.connections + 64;
  rlimit limit{};
  // If the limit cannot be read, nothing is changed and nothing is said. A soft limit that is
  // already high enough is left as it is.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
  rlimit raised = limit;
  // With an unlimited hard limit the soft one is raised to exactly `needed`. Otherwise it is
  // capped at the hard limit: hard 4096 with needed 1068 gives 1068, while hard 1024 gives 1024
  // and then the warning.
  raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
  // If setrlimit fails, `limit` keeps its old values, so the warning reports what the process
  // really has.
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  if (limit.rlim_cur < needed) {
    Warn("--max-clients " + std::to_string(options.server.maxClients) + " needs about " +
         std::to_string(needed) + " open files, but this process may open only " +
         std::to_string(limit.rlim_cur) +
         "; raise the limit (LimitNOFILE= in the service, ulimit -n by hand) or lower "
         "--max-clients");
  }
}

// The accounts --add-account and --accounts-file name, read before the server serves.
std::vector<std::pair<std::string, std::string>> AccountsToAdd(const ServerOptions& options) {
  // The order is: pairs given with their passwords, then one standard-input line for each ID named
  // without one (in command-line order), then the accounts file.
  std::vector<std::pair<std::string, std::string>> accounts = options.addAccounts;
  for (const std::string& id : options.addAccountsFromInput) {
    const auto password = ReadNewPassword(std::cin, id);
    if (!password) {
      throw SecretError("--add-account " + id +
                        ": no password on standard input; type it when asked or send it in, "
                        "one line per --add-account (… < file-with-the-passwords)");
    }
    accounts.emplace_back(id, *password);
  }
  if (!options.accountsFile.empty()) {
    for (auto& a : ReadAccountsFile(options.accountsFile)) accounts.push_back(std::move(a));
  }
  return accounts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // "admin" must be the very first argument; everything after it goes to the host command parser.
  if (!args.empty() && args[0] == "admin") {
    return RunAdmin(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  auto parsed = ParseServerOptions(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "zelvix-account-server: %s\n", error->c_str());
    return 2;
  }
  const ServerOptions& options = std::get<ServerOptions>(parsed);
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  for (const std::string& w : options.warnings) Warn(w);
  // This runs before any connection is opened, so the store's pool and the listeners count against
  // the raised limit.
  EnsureOpenFiles(options);
  try {
    // Passwords are read before the database is opened, so a missing line ends with exit 2 before
    // anything is written.
    const auto accounts = AccountsToAdd(options);
    const std::unique_ptr<AccountStore> store = OpenAccountStore(options.database, options.store);
    LogToStderr("account database " + DescribeLocation(options.database));
    // Accounts are created, or have their password replaced, before the server listens. A bad ID
    // or password raises std::invalid_argument (exit 2), and the accounts before it stay written.
    for (const auto& [id, password] : accounts) {
      LogToStderr(AddOrUpdateAccount(*store, id, password, options.handler.hashCost));
    }
    HandlerConfig handlerConfig = options.handler;
    std::unique_ptr<FreeSpaceFloor> floor;
    if (IsPostgresLocation(options.database)) {
      if (options.minFreeGiven) {
        LogToStderr("--min-free-space is not checked on PostgreSQL: its disk is the database "
                    "server's, which refuses writes itself when full (answered \"server busy\")");
      }
    } else if (options.database != ":memory:" && options.minFreeBytes > 0) {
      const std::string folder =
          std::filesystem::absolute(options.database).parent_path().string();
      FreeSpaceFloor::Settings settings;
      settings.floorBytes = options.minFreeBytes;
      floor = std::make_unique<FreeSpaceFloor>(folder, settings, LogToStderr);
      // `floor` is declared before handler and server, so it outlives both while this callback is
      // in use.
      handlerConfig.registrationsPaused = [&floor] { return floor->Low(); };
    }
    RequestHandler handler(handlerConfig, *store);
    AccountServer server(options.server, handler);
    server.Listen();
    LogToStderr("game server " + options.handler.gameServerAddress + ":" +
                std::to_string(options.handler.gameServerPort) + "; " +
                (options.handler.acceptedVersions.empty() ? std::string("any game version")
                                                          : handler.VersionDetail()));
    // Blocks until a signal stops the server; only then is "stopped" logged and 0 returned.
    server.Run(/*stopOnSignals=*/true);
    LogToStderr("stopped");
    return 0;
  } catch (const SecretError& e) {
    std::fprintf(stderr, "zelvix-account-server: %s\n", e.what());
    return 2;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "zelvix-account-server: --add-account: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvix-account-server: %s\n", e.what());
    return 1;
  }
}
