/*
 * Runs the account server inside the test process and talks to it over loopback. RunningServer
 * opens the store, builds the request handler on it and the server on the handler, and binds with
 * port 0. It then runs the server loop on its own thread until the destructor stops and joins it.
 * The free functions and TestClient read reply frames: a 4-byte header whose bytes 2 and 3 give
 * the body length, low byte first. Every read has a time limit, so a silent server fails a test
 * instead of hanging it.
 */
#include "tools/server_harness.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace launcher::testing {

namespace srv = account_server;

RunningServer::RunningServer(HarnessOptions options) {
  // DatabasePath uses dir_, which is declared first and so already exists here.
  location_ = options.database.empty() ? DatabasePath() : options.database;
  store_ = srv::OpenAccountStore(location_);
  srv::HandlerConfig handlerConfig;
  handlerConfig.gameServerAddress = "10.0.0.2";
  handlerConfig.gameServerPort = 5800;
  handlerConfig.acceptedVersions = options.versions;
  handlerConfig.hashCost = options.hashCost;
  // The handler refers to the store and the server to the handler; they are declared in that
  // order, so destruction runs in reverse, server first.
  handler_ = std::make_unique<srv::RequestHandler>(handlerConfig, *store_);
  srv::ServerConfig config;
  config.listenAddresses = options.listen;
  // Port 0 lets the system choose, and Port() reports the port chosen.
  config.port = 0;
  config.idleTimeout = options.idleTimeout;
  config.maxClients = options.maxClients;
  config.threads = options.threads;
  config.exemptLoopback = options.exemptLoopback;
  config.exemptAddresses = options.exemptAddresses;
  config.maxClientsPerAddress = options.maxClientsPerAddress;
  config.hashQueue = options.hashQueue;
  config.writeTimeout = options.writeTimeout;
  config.refusalPause = options.refusalPause;
  config.brake = options.brake;
  config.logInterval = options.logInterval;
  config.clock = options.clock;
  // The callback may run on the server's threads while a test calls LogLines, hence the lock.
  server_ = std::make_unique<srv::AccountServer>(config, *handler_, [this](const std::string& l) {
    std::lock_guard lock(logMutex_);
    log_.push_back(l);
  });
  // Listening before the thread starts makes Port() valid as soon as the constructor returns.
  server_->Listen();
  thread_ = std::thread([this] { server_->Run(); });
}

RunningServer::~RunningServer() {
  // The thread is joined before the members it uses are destroyed.
  server_->Stop();
  thread_.join();
}

std::vector<std::string> RunningServer::LogLines() {
  std::lock_guard lock(logMutex_);
  return log_;
}

bool AllowOpenFiles(std::size_t count) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur >= count) return true;
  // With a soft limit of 1024, a hard limit of 4096 and count 5000, the soft limit rises to 4096
  // but the result is false.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, count);
  return ::setrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur >= count;
}

int ConnectLoopback(std::uint16_t port, std::chrono::seconds wait) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const timeval limit{static_cast<time_t>(wait.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<Bytes> ReadReplyFrame(int fd) {
  Bytes frame;
  const auto readUpTo = [&](std::size_t size) {
    std::uint8_t chunk[512];
    while (frame.size() < size) {
      const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, size - frame.size()), 0);
      // Zero is end of stream; a negative result is an error or the receive time-out.
      if (n <= 0) return false;
      frame.insert(frame.end(), chunk, chunk + n);
    }
    return true;
  };
  // With header bytes 2 and 3 at 0x10 and 0x01, the body is 16 + 256 = 272 bytes, so reading stops
  // at 276.
  if (!readUpTo(4) || !readUpTo(4 + frame[2] + 256u * frame[3])) return std::nullopt;
  return frame;
}

TestClient::TestClient(const std::string& address, std::uint16_t port, const std::string& from) {
  std::error_code ec;
  const asio::ip::tcp::endpoint server(asio::ip::make_address(address), port);
  if (!from.empty()) {
    // Binding to `from` needs an open socket; port 0 leaves the local port to the system. Without
    // `from`, connect opens the socket itself.
    socket_.open(server.protocol(), ec);
    if (!ec) socket_.bind({asio::ip::make_address(from), 0}, ec);
  }
  if (!ec) socket_.connect(server, ec);
  connected_ = !ec;
  // EXPECT rather than ASSERT, since a constructor cannot return from the test; callers check
  // Connected().
  EXPECT_FALSE(ec) << "connect to " << address << ":" << port << ": " << ec.message();
}

void TestClient::Send(const Bytes& bytes) {
  std::error_code ec;
  asio::write(socket_, asio::buffer(bytes), ec);
  EXPECT_FALSE(ec) << "send: " << ec.message();
}

void TestClient::ShutdownSend() {
  std::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

bool TestClient::ReadExactly(Bytes& out, std::size_t n, std::chrono::milliseconds wait) {
  out.assign(n, 0);
  // Preset in case the read never completes; async_read calls back only when the whole buffer is
  // filled or on error.
  std::error_code result = asio::error::timed_out;
  bool done = false;
  asio::async_read(socket_, asio::buffer(out), [&](std::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  RunRead(done, wait);
  return !result;
}

bool TestClient::RunRead(const bool& done, std::chrono::milliseconds wait) {
  // restart is needed because the context stays stopped after a previous run ran out of work.
  io_.restart();
  io_.run_for(wait);
  if (done) return true;
  socket_.cancel();
  io_.restart();
  // The handler refers to the caller's locals; running it here, with operation_aborted, keeps it
  // from outliving them.
  io_.run();  // the cancelled read's handler
  return false;
}

std::optional<Bytes> TestClient::ReadFrame(std::chrono::milliseconds wait) {
  Bytes header;
  if (!ReadExactly(header, 4, wait)) return std::nullopt;
  Bytes body;
  if (!ReadExactly(body, header[2] + 256u * header[3], wait)) return std::nullopt;
  header.insert(header.end(), body.begin(), body.end());
  return header;
}

bool TestClient::ClosedWithoutReply(std::chrono::milliseconds wait) {
  std::uint8_t byte = 0;
  std::error_code result = asio::error::timed_out;
  bool done = false;
  std::size_t received = 0;
  socket_.async_read_some(asio::buffer(&byte, 1), [&](std::error_code ec, std::size_t n) {
    result = ec;
    received = n;
    done = true;
  });
  if (!RunRead(done, wait)) return false;
  // A received byte or any other error is not a plain close.
  return received == 0 && (result == asio::error::eof || result == asio::error::connection_reset);
}

std::optional<Bytes> TestClient::Exchange(const Bytes& request) {
  Send(request);
  return ReadFrame();
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace launcher::testing
