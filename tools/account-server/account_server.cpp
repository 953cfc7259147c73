#include "account_server.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "fair_queue.h"
#include "log_collapser.h"
#include "result_codes.h"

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

bool IsIpAddress(const std::string& text) {
  std::error_code ec;
  asio::ip::make_address(text, ec);
  return !ec;
}

std::string AddressKey(const std::string& text) {
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(text, ec);
  if (ec) return text;
  if (address.is_v4()) return address.to_string();
  const asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
  }
  // The whole address, as for IPv4: on a LAN every machine shares one /64 (link-local, the
  // router's prefix), so keying by the prefix would make one client of the whole room.
  return v6.to_string();
}

struct AccountServer::Impl {
  Impl(ServerConfig c, RequestHandler& h, LogSink l)
      : config(std::move(c)),
        handler(h),
        log(std::move(l)),
        brake(config.brake),
        collapser(config.logInterval, config.logAddresses),
        queue(config.hashQueue) {
    for (std::string& a : config.exemptAddresses) a = AddressKey(a);
  }

  // The jobs still queued hold their sessions, whose sockets belong to `io` and whose counts
  // live here: stop the workers and release those sessions while all of it still exists.
  ~Impl() {
    workers.stop();
    workers.join();
    while (queue.Pop()) {
    }
  }

  struct Listener {
    explicit Listener(asio::io_context& io) : acceptor(io), retry(io) {}
    tcp::acceptor acceptor;
    asio::steady_timer retry;  // one per listener: a failing accept waits on it, then tries again
  };

  void Accept(Listener& listener);
  void FlushLogEvery();

  static unsigned WorkerCount(unsigned configured) {
    return configured != 0 ? configured : std::max(2u, std::thread::hardware_concurrency());
  }

  BrakeClock::time_point Now() const { return config.clock ? config.clock() : BrakeClock::now(); }

  // A refusal or a closed connection: logged now, or counted into the address's next summary.
  // An exempt loopback client is trusted with every line of its own.
  void LogCollapsed(const std::string& key, bool braked, const std::string& kind,
                    const std::string& line) {
    if (!braked) return log(line);
    for (const std::string& l : collapser.Note(key, kind, line, Now())) log(l);
  }

  // Connections open per address key; false (nothing counted) when the address is at its cap.
  bool OpenFor(const std::string& key, bool limited) {
    std::lock_guard lock(perAddressMutex);
    std::size_t& n = perAddress[key];
    if (limited && n >= config.maxClientsPerAddress) return false;
    ++n;
    return true;
  }
  void ClosedFor(const std::string& key) {
    std::lock_guard lock(perAddressMutex);
    const auto it = perAddress.find(key);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
  }

  // Takes the next job in turn; one is posted to the workers for every job queued.
  void RunNextJob() {
    if (auto job = queue.Pop()) (*job)();
  }

  ServerConfig config;
  RequestHandler& handler;
  LogSink log;
  GuessBrake brake;
  LogCollapser collapser;
  FairQueue<std::function<void()>> queue;
  std::mutex perAddressMutex;
  std::map<std::string, std::size_t> perAddress;
  std::atomic<std::size_t> open{0};
  std::uint16_t port = 0;
  // Declared after what the sessions use, so the sessions it still holds die first.
  asio::io_context io;
  std::vector<std::unique_ptr<Listener>> listeners;
  std::unique_ptr<asio::steady_timer> logTimer;
  // Hashing and the database run here, never on the network thread: a burst of logins then
  // delays only their own replies, while reads, time-outs and accepts go on at once. Declared
  // after `io`, so its threads are joined (and the sessions its queue holds released) while
  // the sockets' context still exists.
  asio::thread_pool workers{WorkerCount(config.threads)};
};

namespace {

// What a closed connection's reason is counted as in the collapsed log: its words before ":".
std::string KindOf(const std::string& reason) { return reason.substr(0, reason.find(':')); }

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, AccountServer::Impl& server, std::string key, bool braked)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        pause_(socket_.get_executor()),
        server_(server),
        key_(std::move(key)),
        braked_(braked) {
    ++server_.open;
    std::error_code ec;
    const auto peer = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("unknown peer") : EndpointText(peer);
    // A request is at most a few KiB and a reply less: small socket buffers keep what a client
    // that stops reading holds in the kernel small too.
    socket_.set_option(asio::socket_base::receive_buffer_size(64 * 1024), ec);
    socket_.set_option(asio::socket_base::send_buffer_size(64 * 1024), ec);
  }
  ~Session() {
    --server_.open;
    server_.ClosedFor(key_);
  }

  void Start() {
    ArmTimer(Phase::kReading, server_.config.idleTimeout);
    ReadHeader();
  }

 private:
  enum class Phase { kReading, kHandling, kWriting };

  // One timer, for the phase the connection is in: the client's idle time while reading, the
  // client's time to take the reply while writing; none while the server works on a request.
  void ArmTimer(Phase phase, std::chrono::milliseconds limit) {
    phase_ = phase;
    const unsigned generation = ++timerGeneration_;
    if (phase == Phase::kHandling) {
      timer_.cancel();
      return;
    }
    timer_.expires_after(limit);
    timer_.async_wait([self = shared_from_this(), generation](std::error_code ec) {
      // An expiry already queued when the phase changed belongs to the phase before.
      if (ec || generation != self->timerGeneration_) return;
      if (self->phase_ == Phase::kReading) self->Close("idle time-out");
      if (self->phase_ == Phase::kWriting) {
        self->Close("reply not taken within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                       self->server_.config.writeTimeout)
                                       .count()) +
                    " s (write time-out)");
      }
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
    // The client has sent a whole request: the idle clock stops until its reply is being
    // written, however long the workers take. Nothing is read until the reply is out, so a
    // connection holds one request and one reply at most, and its requests are answered one
    // at a time, in order.
    ArmTimer(Phase::kHandling, {});
    if (auto* login = std::get_if<LoginRequest>(&request)) return Dispatch(std::move(*login));
    Dispatch(std::get<RegistrationRequest>(std::move(request)));
  }

  template <typename R>
  void Dispatch(R request) {
    constexpr bool kLogin = std::is_same_v<R, LoginRequest>;
    if (auto answer = server_.handler.Precheck(request)) {
      // Cheap refusals cost no hash, so they pass no brake; a flood of them is only collapsed.
      server_.LogCollapsed(key_, braked_,
                           answer->kind + " result=" + std::to_string(answer->resultCode),
                           LogLine(*answer));
      return SendReply(std::move(answer->reply), braked_);
    }
    const auto now = server_.Now();
    BrakeVerdict verdict = BrakeVerdict::kAllowed;
    if (braked_) {
      verdict = kLogin ? server_.brake.AdmitLogin(key_, request.id, now)
                       : server_.brake.AdmitRegistration(key_, now);
    }
    if (verdict != BrakeVerdict::kAllowed) return Refuse(request, VerdictName(verdict));
    auto job = [self = shared_from_this(), request]() { self->Work(request); };
    if (!server_.queue.Push(key_, std::move(job))) {
      if constexpr (!kLogin) {
        if (braked_) server_.brake.RegistrationDone(key_, false);
      }
      return Refuse(request, "hash queue full (" + std::to_string(server_.config.hashQueue) +
                                 " requests waiting)");
    }
    asio::post(server_.workers, [&server = server_] { server.RunNextJob(); });
  }

  // "Server busy" at once, without a hash.
  template <typename R>
  void Refuse(const R& request, const std::string& why) {
    HandledRequest busy = RequestHandler::Busy(request, why);
    server_.LogCollapsed(key_, braked_, KindOf(why), LogLine(busy));
    SendReply(std::move(busy.reply), braked_);
  }

  // On a worker thread.
  template <typename R>
  void Work(const R& request) {
    HandledRequest handled = server_.handler.Handle(request);
    if (braked_) {
      if constexpr (std::is_same_v<R, LoginRequest>) {
        const auto code = static_cast<LoginResult>(handled.resultCode);
        if (code == LoginResult::kAccepted) server_.brake.LoginSucceeded(key_, request.id);
        if (code == LoginResult::kNoSuchAccount || code == LoginResult::kWrongPassword) {
          server_.brake.LoginFailed(key_, request.id, server_.Now());
        }
      } else {
        server_.brake.RegistrationDone(
            key_, handled.resultCode == static_cast<int>(RegistrationResult::kRegistered));
      }
    }
    // Requests that got this far are few per address (the brake's budget), so each is logged.
    server_.log(LogLine(handled));
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), reply = std::move(handled.reply)]() mutable {
                 self->SendReply(std::move(reply));
               });
  }

  std::string LogLine(const HandledRequest& handled) const {
    return peer_ + " " + handled.kind + " id=" + Quoted(handled.id) +
           " result=" + std::to_string(handled.resultCode) + " " + handled.result;
  }

  // `pause`: wait the refusal pause before reading the connection's next request.
  void SendReply(Bytes reply, bool pause = false) {
    if (closed_) return;
    reply_ = std::move(reply);
    ArmTimer(Phase::kWriting, server_.config.writeTimeout);
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this(), pause](std::error_code e, std::size_t) {
                        if (e) return self->Close("reply not sent: " + e.message());
                        const auto wait = self->server_.config.refusalPause;
                        if (!pause || wait <= std::chrono::milliseconds::zero()) {
                          return self->ReadNext();
                        }
                        // The pause is the server's choice, not the client's idle time.
                        self->ArmTimer(Phase::kHandling, {});
                        self->pause_.expires_after(wait);
                        self->pause_.async_wait([self](std::error_code ec) {
                          if (!ec && !self->closed_) self->ReadNext();
                        });
                      });
  }

  // The launcher may send its next request on the same connection.
  void ReadNext() {
    ArmTimer(Phase::kReading, server_.config.idleTimeout);
    ReadHeader();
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
    if (!reason.empty()) {
      server_.LogCollapsed(key_, braked_, KindOf(reason),
                           peer_ + " " + reason + "; connection closed");
    }
    std::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    timer_.cancel();
    pause_.cancel();
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  asio::steady_timer pause_;  // the refusal pause before the next read
  AccountServer::Impl& server_;
  const std::string key_;
  const bool braked_;  // false for an exempt loopback client
  std::string peer_;
  std::array<std::uint8_t, kHeaderSize> header_{};
  FrameHeader frame_;
  Bytes body_;
  Bytes reply_;
  Phase phase_ = Phase::kReading;
  unsigned timerGeneration_ = 0;
  bool closed_ = false;
};

}  // namespace

void AccountServer::Impl::FlushLogEvery() {
  logTimer->expires_after(config.logInterval);
  logTimer->async_wait([this](std::error_code ec) {
    if (ec) return;
    for (const std::string& l : collapser.Flush(Now())) log(l);
    FlushLogEvery();
  });
}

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
    std::error_code peerError;
    const auto peer = socket.remote_endpoint(peerError);
    const std::string key =
        peerError ? std::string("unknown peer") : AddressKey(peer.address().to_string());
    bool loopback = !peerError && peer.address().is_loopback();
    if (!peerError && peer.address().is_v6() && peer.address().to_v6().is_v4_mapped()) {
      loopback =
          asio::ip::make_address_v4(asio::ip::v4_mapped, peer.address().to_v6()).is_loopback();
    }
    const bool exempt =
        (config.exemptLoopback && loopback) ||
        std::find(config.exemptAddresses.begin(), config.exemptAddresses.end(), key) !=
            config.exemptAddresses.end();
    const bool braked = !exempt;
    std::error_code ignored;
    if (open.load() >= config.maxClients) {
      LogCollapsed(key, braked, "server full",
                   EndpointText(peer) + " refused: " + std::to_string(config.maxClients) +
                       " connections open (--max-clients); connection closed");
      socket.close(ignored);
    } else if (!OpenFor(key, braked)) {
      LogCollapsed(key, braked, "connection limit",
                   EndpointText(peer) + " refused: " + std::to_string(config.maxClientsPerAddress) +
                       " connections open from " + key +
                       " (--max-clients-per-address); connection closed");
      socket.close(ignored);
    } else {
      std::make_shared<Session>(std::move(socket), *this, key, braked)->Start();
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
  s.logTimer = std::make_unique<asio::steady_timer>(s.io);
  s.FlushLogEvery();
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
