// The network side: listeners on IPv4 and IPv6, one session per connection reading request
// frames and writing replies, idle time-outs and a cap on simultaneous connections. A session
// that receives a malformed or oversized frame is closed alone; the others go on. The idle
// time-out counts only the client's time: it stops once a whole request has arrived.
//
// Against a hostile client on the LAN: connections per address are capped below the global cap;
// a reply the client does not take within the write time-out closes its connection, and nothing
// more is read from a connection until its reply is out (so it holds at most one request and
// one reply); requests that cost a hash pass the guessing brake and then wait in a bounded queue
// served round-robin between addresses, and are answered "server busy" at once when either
// says no; refusals and closed connections are logged collapsed per address.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guess_brake.h"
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

  // Limits per client address (the whole address, IPv6 too: on a LAN every machine shares one
  // /64).
  std::size_t maxClientsPerAddress = 16;
  // Loopback clients skip the per-address limits and the guessing brake (a local portal or a
  // test tool that logs in for many players); off by default.
  bool exemptLoopback = false;
  // Addresses let past the same limits: a TCP load balancer in front of the server, whose one
  // address carries every player's connections. Compared as AddressKey gives them.
  std::vector<std::string> exemptAddresses;
  // A reply the client has not taken after this long closes the connection.
  std::chrono::milliseconds writeTimeout{10000};
  // Requests waiting for a hash at most; more are answered "server busy" at once.
  std::size_t hashQueue = 128;
  // After a request answered without a hash ("server busy" from a limit, a refused version, a
  // bad ID ...), the connection is not read again for this long: the answer goes out at once,
  // but a client looping on refusals gets one a second per connection, not thousands.
  std::chrono::milliseconds refusalPause{1000};
  BrakeLimits brake;
  // Repeated refusals and closed connections of one address are logged once per interval;
  // past logAddresses addresses in an interval, the rest are counted together.
  std::chrono::milliseconds logInterval{60000};
  std::size_t logAddresses = 64;
  // The brake's and the log's clock; empty means the steady clock (tests pass their own).
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// The address the per-address limits count under: an IPv4 address as it is (also when it
// arrives as ::ffff:a.b.c.d), an IPv6 address whole, in its canonical text; the text unchanged
// when it is no address.
std::string AddressKey(const std::string& address);
// True for an IPv4 or IPv6 address in text form.
bool IsIpAddress(const std::string& text);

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
