// 500 logins at once on loopback: every one answered, accepted and given its own token, within
// a bounded time. The clients run on one thread with asynchronous sockets, so all 500 are
// connected and waiting together.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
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
      asio::async_write(c.socket, asio::buffer(request), [&c, fail](std::error_code ec2, std::size_t) {
        if (ec2) return fail("send", ec2);
        asio::async_read(c.socket, asio::buffer(c.header), [&c, fail](std::error_code ec3, std::size_t) {
          if (ec3) return fail("header", ec3);
          c.body.resize(c.header[2] + 256u * c.header[3]);
          asio::async_read(c.socket, asio::buffer(c.body), [&c, fail](std::error_code ec4, std::size_t) {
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

}  // namespace
}  // namespace launcher
