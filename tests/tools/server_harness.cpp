#include "tools/server_harness.h"

#include <gtest/gtest.h>

namespace launcher::testing {

namespace srv = account_server;

RunningServer::RunningServer(HarnessOptions options) {
  store_ = std::make_unique<srv::AccountStore>(DatabasePath());
  srv::HandlerConfig handlerConfig;
  handlerConfig.gameServerAddress = "10.0.0.2";
  handlerConfig.gameServerPort = 5800;
  handlerConfig.acceptedVersions = options.versions;
  handler_ = std::make_unique<srv::RequestHandler>(handlerConfig, *store_);
  srv::ServerConfig config;
  config.listenAddresses = options.listen;
  config.port = 0;
  config.idleTimeout = options.idleTimeout;
  config.maxClients = options.maxClients;
  server_ = std::make_unique<srv::AccountServer>(config, *handler_, [this](const std::string& l) {
    std::lock_guard lock(logMutex_);
    log_.push_back(l);
  });
  server_->Listen();
  thread_ = std::thread([this] { server_->Run(); });
}

RunningServer::~RunningServer() {
  server_->Stop();
  thread_.join();
}

std::vector<std::string> RunningServer::LogLines() {
  std::lock_guard lock(logMutex_);
  return log_;
}

TestClient::TestClient(const std::string& address, std::uint16_t port) {
  std::error_code ec;
  socket_.connect({asio::ip::make_address(address), port}, ec);
  connected_ = !ec;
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
  std::error_code result = asio::error::timed_out;
  bool done = false;
  asio::async_read(socket_, asio::buffer(out), [&](std::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  io_.restart();
  io_.run_for(wait);
  if (!done) {
    socket_.cancel();
    io_.restart();
    io_.run();
  }
  return !result;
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
  io_.restart();
  io_.run_for(wait);
  if (!done) {
    socket_.cancel();
    io_.restart();
    io_.run();
    return false;
  }
  return received == 0 && (result == asio::error::eof || result == asio::error::connection_reset);
}

std::optional<Bytes> TestClient::Exchange(const Bytes& request) {
  Send(request);
  return ReadFrame();
}

}  // namespace launcher::testing
