#include "account_server.h"

#include <asio.hpp>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace launcher::account_server {

namespace {

using asio::ip::tcp;

std::string EndpointText(const tcp::endpoint& ep) {
  const std::string address = ep.address().to_string();
  return (ep.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(ep.port());
}

// IDs come off the wire: keep the log line one line of printable ASCII.
std::string Quoted(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0x0F]);
    }
  }
  return out + "\"";
}

}  // namespace

void LogToStderr(const std::string& line) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string text = std::string(stamp) + " " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

struct AccountServer::Impl {
  Impl(ServerConfig c, RequestHandler& h, LogSink l)
      : config(std::move(c)), handler(h), log(std::move(l)) {}

  struct Listener {
    explicit Listener(asio::io_context& io) : acceptor(io), retry(io) {}
    tcp::acceptor acceptor;
    asio::steady_timer retry;  // one per listener: a failing accept waits on it, then tries again
  };

  void Accept(Listener& listener);

  static unsigned WorkerCount(unsigned configured) {
    return configured != 0 ? configured : std::max(2u, std::thread::hardware_concurrency());
  }

  ServerConfig config;
  RequestHandler& handler;
  LogSink log;
  std::atomic<std::size_t> open{0};
  std::uint16_t port = 0;
  // Declared after what the sessions use, so the sessions it still holds die first.
  asio::io_context io;
  std::vector<std::unique_ptr<Listener>> listeners;
  // Hashing and the database run here, never on the network thread: a burst of logins then
  // delays only their own replies, while reads, time-outs and accepts go on at once. Declared
  // after `io`, so its threads are joined (and the sessions its queue holds released) while
  // the sockets' context still exists.
  asio::thread_pool workers{WorkerCount(config.threads)};
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, AccountServer::Impl& server)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {
    ++server_.open;
    std::error_code ec;
    const auto peer = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("unknown peer") : EndpointText(peer);
  }
  ~Session() { --server_.open; }

  void Start() {
    ArmTimer();
    ReadHeader();
  }

 private:
  void ArmTimer() {
    // Restarting the timer cancels the previous wait, whose handler then sees operation_aborted.
    timer_.expires_after(server_.config.idleTimeout);
    timer_.async_wait([self = shared_from_this()](std::error_code ec) {
      // An expiry already queued when the request completed is the server's delay, not the
      // client's.
      if (!ec && !self->handling_) self->Close("idle time-out");
    });
  }

  void ReadHeader() {
    asio::async_read(socket_, asio::buffer(header_),
                     [self = shared_from_this()](std::error_code ec, std::size_t n) {
                       self->OnHeader(ec, n);
                     });
  }

  void OnHeader(std::error_code ec, std::size_t n) {
    if (ec) return ReadFailed(ec, n > 0);
    auto parsed = ParseFrameHeader(header_);
    if (auto* bad = std::get_if<Malformed>(&parsed)) return Close("malformed frame: " + bad->reason);
    frame_ = std::get<FrameHeader>(parsed);
    body_.resize(frame_.bodyLength);
    asio::async_read(socket_, asio::buffer(body_),
                     [self = shared_from_this()](std::error_code e, std::size_t) {
                       self->OnBody(e);
                     });
  }

  void OnBody(std::error_code ec) {
    if (ec) return ReadFailed(ec, true);
    Request request = ParseRequestBody(frame_.type, body_);
    if (auto* bad = std::get_if<Malformed>(&request)) {
      return Close(std::string(frame_.type == kTypeLogin ? "login" : "registration") +
                   " malformed: " + bad->reason);
    }
    // The client has sent a whole request: the idle clock stops until its reply is out, however
    // long the workers take. Nothing is read meanwhile, so requests of one connection are
    // answered one at a time, in order.
    handling_ = true;
    timer_.cancel();
    asio::post(server_.workers, [self = shared_from_this(), request = std::move(request)] {
      HandledRequest handled = std::visit(
          [&](const auto& r) -> HandledRequest {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, Malformed>) {
              return {};
            } else {
              return self->server_.handler.Handle(r);
            }
          },
          request);
      self->server_.log(self->peer_ + " " + handled.kind + " id=" + Quoted(handled.id) +
                        " result=" + std::to_string(handled.resultCode) + " " + handled.result);
      asio::post(self->socket_.get_executor(), [self, reply = std::move(handled.reply)]() mutable {
        self->SendReply(std::move(reply));
      });
    });
  }

  void SendReply(Bytes reply) {
    reply_ = std::move(reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this()](std::error_code e, std::size_t) {
                        self->handling_ = false;
                        if (e) return self->Close("reply not sent: " + e.message());
                        // The launcher may send its next request on the same connection.
                        self->ArmTimer();
                        self->ReadHeader();
                      });
  }

  void ReadFailed(std::error_code ec, bool midFrame) {
    if (ec == asio::error::operation_aborted || closed_) return;
    if (ec == asio::error::eof && !midFrame) return Close("");
    Close(midFrame ? "connection ended inside a frame (truncated): " + ec.message()
                   : "read failed: " + ec.message());
  }

  void Close(const std::string& reason) {
    if (closed_) return;
    closed_ = true;
    if (!reason.empty()) server_.log(peer_ + " " + reason + "; connection closed");
    std::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    timer_.cancel();
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  AccountServer::Impl& server_;
  std::string peer_;
  std::array<std::uint8_t, kHeaderSize> header_{};
  FrameHeader frame_;
  Bytes body_;
  Bytes reply_;
  bool handling_ = false;  // a whole request is with the workers or its reply is being sent
  bool closed_ = false;
};

}  // namespace

void AccountServer::Impl::Accept(Listener& listener) {
  listener.acceptor.async_accept(asio::make_strand(io), [this, &listener](std::error_code ec,
                                                                          tcp::socket socket) {
    tcp::acceptor& acceptor = listener.acceptor;
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: wait a little instead of spinning on the same error.
      std::error_code ignored;
      log("accept on " + EndpointText(acceptor.local_endpoint(ignored)) + " failed: " +
          ec.message());
      listener.retry.expires_after(std::chrono::milliseconds(100));
      return listener.retry.async_wait([this, &listener](std::error_code e) {
        if (!e) Accept(listener);
      });
    }
    if (open.load() >= config.maxClients) {
      std::error_code ignored;
      const auto peer = socket.remote_endpoint(ignored);
      log(EndpointText(peer) + " refused: " + std::to_string(config.maxClients) +
          " connections open; connection closed");
      socket.close(ignored);
    } else {
      std::make_shared<Session>(std::move(socket), *this)->Start();
    }
    Accept(listener);
  });
}

AccountServer::AccountServer(ServerConfig config, RequestHandler& handler, LogSink log)
    : impl_(std::make_unique<Impl>(std::move(config), handler, std::move(log))) {}

AccountServer::~AccountServer() = default;

void AccountServer::Listen() {
  Impl& s = *impl_;
  const bool defaults = s.config.listenAddresses.empty();
  const std::vector<std::string> addresses =
      defaults ? std::vector<std::string>{"0.0.0.0", "::"} : s.config.listenAddresses;

  // With port 0 the first listener picks the port and the others must get the same one; when
  // another program holds it on the other family, start over with a new port.
  for (int attempt = 0;; ++attempt) {
    s.listeners.clear();
    std::uint16_t port = s.config.port;
    bool retry = false;
    for (const std::string& text : addresses) {
      std::error_code ec;
      const asio::ip::address address = asio::ip::make_address(text, ec);
      if (ec) throw std::runtime_error("not an IP address: " + text);
      auto listener = std::make_unique<Impl::Listener>(s.io);
      tcp::acceptor* acceptor = &listener->acceptor;
      const tcp::endpoint endpoint(address, port);
      acceptor->open(endpoint.protocol(), ec);
      if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
      // Each IPv6 listener serves IPv6 alone, so an IPv4 listener can share its port.
      if (!ec && address.is_v6()) acceptor->set_option(asio::ip::v6_only(true), ec);
      if (!ec) acceptor->bind(endpoint, ec);
      if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
      if (ec) {
        if (s.config.port == 0 && port != 0 && ec == asio::error::address_in_use && attempt < 10) {
          retry = true;
          break;
        }
        if (defaults && address.is_v6()) {
          s.log("IPv6 not available (" + ec.message() + "); serving IPv4 only");
          continue;
        }
        throw std::runtime_error("cannot listen on " + EndpointText(endpoint) + ": " +
                                 ec.message());
      }
      port = acceptor->local_endpoint(ec).port();
      s.listeners.push_back(std::move(listener));
    }
    if (retry) continue;
    s.port = port;
    break;
  }
  for (const std::string& where : ListeningOn()) s.log("listening on " + where);
}

std::uint16_t AccountServer::Port() const { return impl_->port; }

std::vector<std::string> AccountServer::ListeningOn() const {
  std::vector<std::string> out;
  for (const auto& l : impl_->listeners) {
    std::error_code ec;
    const auto endpoint = l->acceptor.local_endpoint(ec);
    if (!ec) out.push_back(EndpointText(endpoint));
  }
  return out;
}

void AccountServer::Run(bool stopOnSignals) {
  Impl& s = *impl_;
  for (auto& l : s.listeners) s.Accept(*l);
  std::unique_ptr<asio::signal_set> signals;
  if (stopOnSignals) {
    signals = std::make_unique<asio::signal_set>(s.io, SIGINT, SIGTERM);
    signals->async_wait([this](std::error_code ec, int number) {
      if (ec) return;
      impl_->log(std::string("stopping on ") + (number == SIGINT ? "SIGINT" : "SIGTERM"));
      Stop();
    });
  }
  // The network side never blocks (the workers do the slow part), so one thread serves it.
  s.io.run();
}

void AccountServer::Stop() { impl_->io.stop(); }

std::size_t AccountServer::OpenConnections() const { return impl_->open.load(); }

}  // namespace launcher::account_server
