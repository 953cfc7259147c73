// An account server running in this process on loopback with a fresh database, and a blocking
// test client with time limits, for the account server's tests.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account_server.h"
#include "account_store.h"
#include "base/types.h"
#include "request_handler.h"
#include "testkit/scratch_dir.h"

namespace launcher::testing {

inline const Text kGameVersion = u"1.0.7\r\n";  // as the launcher reads it from version.txt

// The server program beside the test programs, for tests that run it whole.
inline const std::string kServerProgram = std::string(LAUNCHER_BIN_DIR) + "/zelvix-account-server";

// A whole file's bytes as a string; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

struct HarnessOptions {
  std::vector<std::string> listen = {"127.0.0.1"};
  std::vector<std::string> versions = {"1.0.7"};
  std::chrono::milliseconds idleTimeout{10000};
  std::size_t maxClients = 1000;
  unsigned threads = 0;  // request workers; 0: the server's default
  // A lower cost makes each login cheaper where a test is about the network, not the hash.
  account_server::HashCost hashCost = account_server::kMinimumHashCost;
  // Empty: an SQLite file in the server's own scratch folder; else an SQLite file or a
  // PostgreSQL location.
  std::string database;
  // The limits against a hostile client. Most tests are about something else and run every
  // client on loopback, so loopback is exempt and the queue long unless a test says otherwise.
  bool exemptLoopback = true;
  std::vector<std::string> exemptAddresses;
  std::size_t maxClientsPerAddress = 16;
  std::size_t hashQueue = 100000;
  std::chrono::milliseconds writeTimeout{10000};
  std::chrono::milliseconds refusalPause{0};
  account_server::BrakeLimits brake;
  std::chrono::milliseconds logInterval{60000};
  // The brake's and the log's clock; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

class RunningServer {
 public:
  explicit RunningServer(HarnessOptions options = {});
  ~RunningServer();

  std::uint16_t Port() const { return server_->Port(); }
  account_server::AccountStore& Store() { return *store_; }
  std::string DatabasePath() const { return (dir_.Path() / "accounts.db").string(); }
  // What the store was opened with: DatabasePath() or the location given in the options.
  const std::string& Location() const { return location_; }
  std::size_t OpenConnections() const { return server_->OpenConnections(); }
  std::vector<std::string> LogLines();

 private:
  ScratchDir dir_;
  std::string location_;
  std::unique_ptr<account_server::AccountStore> store_;
  std::unique_ptr<account_server::RequestHandler> handler_;
  std::unique_ptr<account_server::AccountServer> server_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
  std::thread thread_;
};

// Raises this process's soft limit of open files towards the hard limit so that `count` files
// can be open; false when the hard limit is lower.
bool AllowOpenFiles(std::size_t count);

// A plain blocking loopback socket (one descriptor, unlike TestClient), its reads bounded by
// `wait`; -1 when it cannot connect.
int ConnectLoopback(std::uint16_t port, std::chrono::seconds wait = std::chrono::seconds(10));
// One reply frame from such a socket, or nothing on end of stream, error or time-out.
std::optional<Bytes> ReadReplyFrame(int fd);

// One connection. Every wait is bounded; a test never hangs on a silent server.
class TestClient {
 public:
  static constexpr std::chrono::seconds kWait{5};

  // Connects or fails the current test (check with ASSERT_TRUE(client.Connected())). `from`
  // picks the client's own address (127.0.0.2 stands for a second machine); empty: any.
  TestClient(const std::string& address, std::uint16_t port, const std::string& from = {});

  bool Connected() const { return connected_; }
  void Send(const Bytes& bytes);
  // Half-closes: the server sees the end of the stream.
  void ShutdownSend();
  // One reply frame (header and the body it declares), or nothing when the connection ended
  // or the wait ran out first.
  std::optional<Bytes> ReadFrame(std::chrono::milliseconds wait = kWait);
  // True when the server closes the connection within the wait without sending a byte.
  bool ClosedWithoutReply(std::chrono::milliseconds wait = kWait);
  // Send a request and read its reply.
  std::optional<Bytes> Exchange(const Bytes& request);

 private:
  // Reads exactly n bytes; false on end of stream, error or time-out.
  bool ReadExactly(Bytes& out, std::size_t n, std::chrono::milliseconds wait);
  // Runs the started read for at most `wait`, then cancels it; true when it finished in time.
  bool RunRead(const bool& done, std::chrono::milliseconds wait);

  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
  bool connected_ = false;
};

}  // namespace launcher::testing
