// The network side: listeners on IPv4 and IPv6, one session per connection reading request
// frames and writing replies, idle time-outs and a cap on simultaneous connections. A session
// that receives a malformed or oversized frame is closed alone; the others go on. The idle
// time-out counts only the client's time: it stops once a whole request has arrived.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "request_handler.h"

namespace launcher::account_server {

struct ServerConfig {
  // Addresses to listen on, all with `port`; empty means 0.0.0.0 and :: (IPv6 skipped with a
  // log line when the machine has none).
  std::vector<std::string> listenAddresses;
  std::uint16_t port = 24680;  // 0 picks a free port shared by every listener
  std::chrono::milliseconds idleTimeout{30000};
  std::size_t maxClients = 1000;
  unsigned threads = 0;  // request workers; 0: one per processor, at least 2
};

// Receives each log line without its time stamp.
using LogSink = std::function<void(const std::string&)>;

// Writes "<UTC time> <line>" to stderr in one write, so lines of different threads never mix.
void LogToStderr(const std::string& line);

class AccountServer {
 public:
  AccountServer(ServerConfig config, RequestHandler& handler, LogSink log = LogToStderr);
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // Binds every listener and logs its address. Raises std::runtime_error when an address
  // cannot be used.
  void Listen();
  std::uint16_t Port() const;
  // "127.0.0.1:24680", "[::]:24680" ...
  std::vector<std::string> ListeningOn() const;

  // Serves until Stop (or SIGINT/SIGTERM when stopOnSignals): the connections on the calling
  // thread, the requests on the configured number of worker threads.
  void Run(bool stopOnSignals = false);
  // Safe from any thread, before or during Run.
  void Stop();

  std::size_t OpenConnections() const;

  // Defined in the .cpp; named here so that its connection sessions can refer to it.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace launcher::account_server
