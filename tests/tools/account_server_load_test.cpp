// 500 logins at once on loopback: every one answered, accepted and given its own token, within
// a bounded time. The clients run on one thread with asynchronous sockets, so all 500 are
// connected and waiting together.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
#include "base/utf.h"
#include "tools/server_harness.h"

namespace launcher {
namespace {

using testing::kGameVersion;
using testing::RunningServer;
using testing::TestClient;
using asio::ip::tcp;

constexpr int kClients = 500;
constexpr auto kTimeLimit = std::chrono::seconds(60);

struct LoadClient {
  explicit LoadClient(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  Bytes header = Bytes(4);
  Bytes body;
  Bytes reply;
  std::string error;  // empty when the reply arrived
  bool done = false;
};

TEST(AccountServerLoad, FiveHundredConcurrentLoginsAllAnswered) {
  RunningServer server;
  {
    TestClient setup("127.0.0.1", server.Port());
    ReplyDecoder decoder;
    auto reg = setup.Exchange(BuildRegistrationRequest(kGameVersion, u"loadtest", u"secret",
                                                       u"Load", kGenderCodeMale, u""));
    ASSERT_TRUE(reg);
    ASSERT_EQ(decoder.Feed(*reg, 2052, kGameVersion).at(0).replyState, 1);
  }
  const Bytes request = BuildLoginRequest(kGameVersion, u"loadtest", u"secret");
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.Port());

  asio::io_context io;
  std::vector<std::unique_ptr<LoadClient>> clients;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kClients; ++i) {
    auto& c = *clients.emplace_back(std::make_unique<LoadClient>(io));
    const auto fail = [&c](const char* step, std::error_code ec) {
      c.error = std::string(step) + ": " + ec.message();
      c.done = true;
    };
    c.socket.async_connect(endpoint, [&c, &request, fail](std::error_code ec) {
      if (ec) return fail("connect", ec);
      asio::async_write(
          c.socket, asio::buffer(request), [&c, fail](std::error_code ec2, std::size_t) {
            if (ec2) return fail("send", ec2);
            asio::async_read(
                c.socket, asio::buffer(c.header), [&c, fail](std::error_code ec3, std::size_t) {
                  if (ec3) return fail("header", ec3);
                  c.body.resize(c.header[2] + 256u * c.header[3]);
                  asio::async_read(c.socket, asio::buffer(c.body),
                                   [&c, fail](std::error_code ec4, std::size_t) {
                                     if (ec4) return fail("body", ec4);
                                     c.reply = c.header;
                                     c.reply.insert(c.reply.end(), c.body.begin(), c.body.end());
                                     c.done = true;
                                   });
                });
          });
    });
  }
  io.run_for(kTimeLimit);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int accepted = 0, failed = 0, lost = 0;
  std::set<Text> tokens;
  for (const auto& c : clients) {
    if (!c->done) {
      ++lost;
      continue;
    }
    if (!c->error.empty()) {
      ++failed;
      ADD_FAILURE() << c->error;
      continue;
    }
    ReplyDecoder decoder;
    const auto outcomes = decoder.Feed(c->reply, 2052, kGameVersion);
    if (outcomes.size() == 1 && outcomes[0].replyState == 1 && outcomes[0].loginFields) {
      ++accepted;
      tokens.insert(outcomes[0].loginFields->launchText);
    } else {
      ++failed;
    }
  }
  std::printf("load: %d logins at once: %d accepted, %d failed, %d lost in %.2f s (%.0f/s)\n",
              kClients, accepted, failed, lost, seconds, accepted / seconds);
  RecordProperty("seconds", std::to_string(seconds));
  EXPECT_EQ(accepted, kClients);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(tokens.size(), static_cast<std::size_t>(kClients));
  EXPECT_LT(seconds, std::chrono::duration<double>(kTimeLimit).count());
}


// 2000 good logins at once while hostile connections hit the same server: random bytes, a frame
// cut after its header, a body that never completes, a request sent a byte at a time, and
// resets before and after a request. Every good client must get its own accepted login; every
// hostile connection costs only itself.
namespace stress {

constexpr int kGoodClients = 2000;
constexpr int kAccounts = 40;
constexpr int kPerHostileKind = 40;
constexpr auto kIdleTimeout = std::chrono::seconds(3);
constexpr auto kTrickleGap = std::chrono::milliseconds(4);

enum class Kind {
  kGood,
  kTrickle,          // a good login, one byte every few milliseconds
  kRandomBytes,      // noise that is no frame at all
  kRandomBody,       // a valid header, then noise of the declared length
  kCutAfterHeader,   // a header, then the end of the stream
  kNeverCompleted,   // a header and half its body, then silence until the server gives up
  kResetMidFrame,    // half a request, then a reset
  kResetAfterRequest,  // a whole request, then a reset before the reply can arrive
};

struct Connection {
  Connection(asio::io_context& io, Kind k, int a) : socket(io), timer(io), kind(k), account(a) {}
  tcp::socket socket;
  asio::steady_timer timer;
  Kind kind;
  int account;  // for good and trickling logins
  Bytes out;
  std::size_t sent = 0;
  Bytes header = Bytes(4);
  Bytes body;
  Bytes reply;
  std::uint8_t probe = 0;
  std::string error;  // empty while all went as it should
  bool connected = false;
  bool done = false;
};

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

void Finish(Connection& c, std::string error = {}) {
  if (c.done) return;
  c.error = std::move(error);
  c.done = true;
}

// Reads the one reply frame a good login expects.
void ReadReply(Connection& c) {
  asio::async_read(c.socket, asio::buffer(c.header), [&c](std::error_code ec, std::size_t) {
    if (ec) return Finish(c, "reply header: " + ec.message());
    c.body.resize(c.header[2] + 256u * c.header[3]);
    asio::async_read(c.socket, asio::buffer(c.body), [&c](std::error_code ec2, std::size_t) {
      if (ec2) return Finish(c, "reply body: " + ec2.message());
      c.reply = c.header;
      c.reply.insert(c.reply.end(), c.body.begin(), c.body.end());
      Finish(c);
    });
  });
}

// A hostile connection must be closed by the server without a byte of reply.
void ExpectClosedWithoutReply(Connection& c) {
  c.socket.async_read_some(asio::buffer(&c.probe, 1), [&c](std::error_code ec, std::size_t n) {
    if (n > 0) return Finish(c, "the server replied to a broken frame");
    if (ec != asio::error::eof && ec != asio::error::connection_reset) {
      return Finish(c, "expected the server to close, got: " + ec.message());
    }
    Finish(c);
  });
}

void Trickle(Connection& c) {
  if (c.sent == c.out.size()) return ReadReply(c);
  asio::async_write(c.socket, asio::buffer(&c.out[c.sent], 1),
                    [&c](std::error_code ec, std::size_t) {
                      if (ec) return Finish(c, "trickle: " + ec.message());
                      ++c.sent;
                      c.timer.expires_after(kTrickleGap);
                      c.timer.async_wait([&c](std::error_code) { Trickle(c); });
                    });
}

void Reset(Connection& c) {
  std::error_code ignored;
  c.socket.set_option(asio::socket_base::linger(true, 0), ignored);
  c.socket.close(ignored);
  Finish(c);
}

void Start(Connection& c, const std::vector<Bytes>& logins, std::mt19937& rng) {
  const Bytes& login = logins[static_cast<std::size_t>(c.account)];
  const auto send = [&c](Bytes bytes, auto then) {
    c.out = std::move(bytes);
    asio::async_write(c.socket, asio::buffer(c.out), [&c, then](std::error_code ec, std::size_t) {
      if (ec) return Finish(c, "send: " + ec.message());
      then();
    });
  };
  switch (c.kind) {
    case Kind::kGood:
      return send(login, [&c] { ReadReply(c); });
    case Kind::kTrickle:
      c.out = login;
      return Trickle(c);
    case Kind::kRandomBytes: {
      Bytes noise = RandomBytes(rng, 1 + rng() % 600);
      if (noise[0] == 0xFF) noise[0] = 0;
      return send(std::move(noise), [&c] { ExpectClosedWithoutReply(c); });
    }
    case Kind::kRandomBody: {
      const std::size_t n = 1 + rng() % 300;
      Bytes frame = {0xFF, static_cast<std::uint8_t>(1 + rng() % 2),
                     static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
      Bytes noise = RandomBytes(rng, n);
      noise[0] = 0x55;  // the leading constant is 7: the body cannot parse by chance
      frame.insert(frame.end(), noise.begin(), noise.end());
      return send(std::move(frame), [&c] { ExpectClosedWithoutReply(c); });
    }
    case Kind::kCutAfterHeader:
      return send(Bytes(login.begin(), login.begin() + 4), [&c] {
        std::error_code ignored;
        c.socket.shutdown(tcp::socket::shutdown_send, ignored);
        ExpectClosedWithoutReply(c);
      });
    case Kind::kNeverCompleted:
      return send(Bytes(login.begin(), login.begin() + 4 + (login.size() - 4) / 2),
                  [&c] { ExpectClosedWithoutReply(c); });
    case Kind::kResetMidFrame:
      return send(Bytes(login.begin(), login.begin() + 4 + rng() % (login.size() - 4)),
                  [&c] { Reset(c); });
    case Kind::kResetAfterRequest:
      return send(login, [&c] { Reset(c); });
  }
}

}  // namespace stress

TEST(AccountServerLoad, TwoThousandLoginsAnsweredWhileHostileConnectionsMisbehave) {
  using namespace stress;
  const int total = kGoodClients + kPerHostileKind * 7;
  // Both ends of every connection live in this process.
  if (!testing::AllowOpenFiles(static_cast<std::size_t>(2 * total + 256))) {
    GTEST_SKIP() << "the hard limit of open files is below " << 2 * total + 256;
  }

  testing::HarnessOptions options;
  options.idleTimeout = kIdleTimeout;
  options.maxClients = static_cast<std::size_t>(total) + 10;
  // The hash is not what is tested here: the least Argon2id cost keeps the run short.
  options.hashCost = account_server::kTestHashCost;
  RunningServer server(options);
  std::vector<Bytes> logins;
  std::vector<std::int32_t> numbers;
  {
    TestClient setup("127.0.0.1", server.Port());
    ASSERT_TRUE(setup.Connected());
    ReplyDecoder decoder;
    for (int a = 0; a < kAccounts; ++a) {
      const Text id = u"stress" + FromUtf8(std::to_string(a));
      const Text password = u"pw" + FromUtf8(std::to_string(a * 7919));
      auto reg = setup.Exchange(
          BuildRegistrationRequest(kGameVersion, id, password, u"Stress", kGenderCodeMale, u""));
      ASSERT_TRUE(reg);
      ASSERT_EQ(decoder.Feed(*reg, 2052, kGameVersion).at(0).replyState, 1);
      logins.push_back(BuildLoginRequest(kGameVersion, id, password));
      const auto stored = server.Store().Find(ToUtf8(id));
      ASSERT_TRUE(stored);
      numbers.push_back(stored->number);
    }
  }
  for (int i = 0; i < 500 && server.OpenConnections() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::mt19937 rng(20240611);
  asio::io_context io;
  std::vector<std::unique_ptr<Connection>> connections;
  for (int i = 0; i < kGoodClients; ++i) {
    connections.push_back(std::make_unique<Connection>(io, Kind::kGood, i % kAccounts));
  }
  for (Kind kind : {Kind::kTrickle, Kind::kRandomBytes, Kind::kRandomBody, Kind::kCutAfterHeader,
                    Kind::kNeverCompleted, Kind::kResetMidFrame, Kind::kResetAfterRequest}) {
    for (int i = 0; i < kPerHostileKind; ++i) {
      connections.push_back(std::make_unique<Connection>(io, kind, i % kAccounts));
    }
  }
  std::shuffle(connections.begin(), connections.end(), rng);

  // Every connection is made and taken by the server before the first byte is sent, so all of
  // them are open at once.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.Port());
  int connected = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto& c : connections) {
    c->socket.async_connect(endpoint, [&, conn = c.get()](std::error_code ec) {
      if (ec) return Finish(*conn, "connect: " + ec.message());
      conn->connected = true;
      ++connected;
    });
  }
  asio::steady_timer gate(io);
  std::size_t mostOpen = 0;
  std::function<void()> waitForAll = [&] {
    mostOpen = std::max(mostOpen, server.OpenConnections());
    if (connected < total || server.OpenConnections() < static_cast<std::size_t>(total)) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
        return;  // reported below: the clients were never released
      }
      gate.expires_after(std::chrono::milliseconds(5));
      return gate.async_wait([&](std::error_code) { waitForAll(); });
    }
    for (auto& c : connections) Start(*c, logins, rng);
  };
  waitForAll();
  io.run_for(std::chrono::seconds(120));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_GE(mostOpen, static_cast<std::size_t>(total)) << "the server never held every connection";

  std::map<Kind, int> failures;
  int accepted = 0;
  std::set<Text> tokens;
  for (const auto& c : connections) {
    const bool good = c->kind == Kind::kGood || c->kind == Kind::kTrickle;
    if (!c->done || !c->error.empty()) {
      if (++failures[c->kind] <= 3) {
        ADD_FAILURE() << "kind " << static_cast<int>(c->kind) << ": "
                      << (c->done ? c->error : "never finished");
      }
      continue;
    }
    if (!good) continue;
    ReplyDecoder decoder;
    const auto outcomes = decoder.Feed(c->reply, 2052, kGameVersion);
    if (outcomes.size() == 1 && outcomes[0].replyState == 1 && outcomes[0].loginFields &&
        outcomes[0].loginFields->launchNumber == numbers[static_cast<std::size_t>(c->account)]) {
      ++accepted;
      tokens.insert(outcomes[0].loginFields->launchText);
    } else if (++failures[c->kind] <= 3) {
      ADD_FAILURE() << "kind " << static_cast<int>(c->kind) << ": not this account's acceptance";
    }
  }
  const int goodTotal = kGoodClients + kPerHostileKind;
  std::printf("stress: %d good logins among %d hostile connections: %d accepted in %.2f s\n",
              goodTotal, total - goodTotal, accepted, seconds);
  EXPECT_EQ(accepted, goodTotal);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(tokens.size(), static_cast<std::size_t>(goodTotal)) << "a token was handed out twice";

  // Nothing is left open behind them, and the server still serves.
  connections.clear();
  for (int i = 0; i < 500 && server.OpenConnections() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.OpenConnections(), 0u);
  TestClient after("127.0.0.1", server.Port());
  auto reply = after.Exchange(logins[0]);
  ASSERT_TRUE(reply);
  ReplyDecoder decoder;
  EXPECT_EQ(decoder.Feed(*reply, 2052, kGameVersion).at(0).replyState, 1);
}

}  // namespace
}  // namespace launcher
