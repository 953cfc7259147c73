// zelvix-account-server: the LAN account server the launcher logs in and registers with.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "account_server.h"
#include "account_store.h"
#include "request_handler.h"
#include "server_options.h"

int main(int argc, char** argv) {
  using namespace launcher::account_server;
  const std::vector<std::string> args(argv + 1, argv + argc);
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
  try {
    const std::unique_ptr<AccountStore> store = OpenAccountStore(options.database, options.store);
    LogToStderr("account database " + DescribeLocation(options.database));
    for (const auto& [id, password] : options.addAccounts) {
      LogToStderr(AddOrUpdateAccount(*store, id, password, options.handler.hashCost));
    }
    RequestHandler handler(options.handler, *store);
    AccountServer server(options.server, handler);
    server.Listen();
    LogToStderr("game server " + options.handler.gameServerAddress + ":" +
                std::to_string(options.handler.gameServerPort) + "; " +
                (options.handler.acceptedVersions.empty() ? std::string("any game version")
                                                          : handler.VersionDetail()));
    server.Run(/*stopOnSignals=*/true);
    LogToStderr("stopped");
    return 0;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "zelvix-account-server: --add-account: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvix-account-server: %s\n", e.what());
    return 1;
  }
}
