// A hostile guest on 127.0.0.2 against the network side of the server, the player on 127.0.0.1
// (the two loopback addresses stand for two machines): the guest's connections are capped, a
// reply the guest does not take closes its connection, a refused client waits before its next
// request is read, a flood of refusals leaves a few log lines and a count, and the guest's
// queued logins delay the player's by one turn, not by all of them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "tools/launcher_exchange.h"

namespace launcher::testing {
namespace {

constexpr const char* kPlayer = "127.0.0.1";
constexpr const char* kGuest = "127.0.0.2";

// Polls `done` for up to `limit`; true once it holds.
template <typename F>
bool Eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::size_t LinesWith(const std::vector<std::string>& lines, const std::string& a,
                      const std::string& b = {}) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
    return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
  }));
}

TEST(AccountServerHostile, ConnectionsPerAddressAreCappedUnlessTheHostExemptsTheAddress) {
  struct Case {
    const char* name;
    bool exemptLoopback;
    std::vector<std::string> exemptAddresses;
    bool fourthServed;
  } cases[] = {{"loopback limited like any address", false, {}, false},
               {"loopback exempt by the host", true, {}, true},
               {"another address exempt", false, {"127.0.0.3"}, false},
               {"the guest's address exempt (a load balancer)", false, {"127.0.0.2"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarnessOptions options;
    options.exemptAddresses = c.exemptAddresses;
    options.exemptLoopback = c.exemptLoopback;
    options.maxClientsPerAddress = 3;
    options.logInterval = std::chrono::seconds(1);
    options.hashCost = account_server::kTestHashCost;
    RunningServer server(options);
    TestClient player(kPlayer, server.Port());
    ASSERT_EQ(Decode(player.Exchange(Register(u"alice", u"secret"))).replyState, 1);

    std::vector<std::unique_ptr<TestClient>> held;
    for (int i = 0; i < 3; ++i)
      held.push_back(std::make_unique<TestClient>(kPlayer, server.Port(), kGuest));
    ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 4; }));
    TestClient fourth(kPlayer, server.Port(), kGuest);
    if (c.fourthServed) {
      EXPECT_EQ(Decode(fourth.Exchange(Login(u"alice", u"secret"))).replyState, 1);
      continue;
    }
    EXPECT_TRUE(fourth.ClosedWithoutReply(std::chrono::seconds(2)));
    // The player's machine has its own share.
    TestClient second(kPlayer, server.Port());
    EXPECT_EQ(Decode(second.Exchange(Login(u"alice", u"secret"))).replyState, 1);
    // Twenty more refusals add no line of their own; the interval's end logs their count.
    for (int i = 0; i < 20; ++i) {
      TestClient again(kPlayer, server.Port(), kGuest);
      EXPECT_TRUE(again.ClosedWithoutReply(std::chrono::seconds(2))) << i;
    }
    EXPECT_EQ(LinesWith(server.LogLines(), "127.0.0.2:", "--max-clients-per-address"), 1u);
    EXPECT_TRUE(Eventually([&] {
      return LinesWith(server.LogLines(), "127.0.0.2 braked: 20 more", "20 connection limit") == 1;
    }));
    // A guest connection that ends frees its slot.
    held.pop_back();
    ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 4; }));
    TestClient freed(kPlayer, server.Port(), kGuest);
    EXPECT_EQ(Decode(freed.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  }
}

// The guest pipelines requests whose replies it never reads. The server stops reading once a
// reply cannot be written, and closes the connection when the write time-out ends.
TEST(AccountServerHostile, AReplyTheClientDoesNotTakeClosesItsConnection) {
  HarnessOptions options;
  options.exemptLoopback = false;
  options.writeTimeout = std::chrono::seconds(1);
  options.idleTimeout = std::chrono::seconds(60);
  options.hashCost = account_server::kTestHashCost;
  // A long version refusal: each reply takes a few hundred bytes of the socket buffers.
  for (int i = 0; i < 9; ++i)
    options.versions.push_back("2026.12.13-build-000" + std::to_string(i));
  RunningServer server(options);
  TestClient player(kPlayer, server.Port());
  ASSERT_EQ(Decode(player.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  ::inet_pton(AF_INET, kGuest, &from.sin_addr);
  ::inet_pton(AF_INET, kPlayer, &to.sin_addr);
  to.sin_port = htons(server.Port());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  const Bytes oldVersion = Login(u"alice", u"secret", u"0.9\r\n");
  Bytes stream;
  for (int i = 0; i < 8000; ++i) stream.insert(stream.end(), oldVersion.begin(), oldVersion.end());
  std::size_t sent = 0;
  bool closedByServer = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end && !closedByServer) {
    if (sent < stream.size()) {
      const ssize_t n = ::send(fd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) closedByServer = true;
    }
    closedByServer = closedByServer || LinesWith(server.LogLines(), "write time-out") > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
  EXPECT_TRUE(closedByServer);
  EXPECT_LT(sent, stream.size()) << "the server went on reading requests it could not answer";
  EXPECT_EQ(
      LinesWith(server.LogLines(), "127.0.0.2:", "reply not taken within 1 s (write time-out)"),
      1u);
  EXPECT_TRUE(Eventually([&] { return server.OpenConnections() == 1; }));
  EXPECT_EQ(Decode(player.Exchange(Login(u"alice", u"secret"))).replyState, 1);
}

// A refusal is answered at once, but the connection's next request waits out the refusal
// pause: a client looping on refusals gets a few answers a second, not thousands.
TEST(AccountServerHostile, AfterARefusalTheNextRequestWaitsThePause) {
  HarnessOptions options;
  options.exemptLoopback = false;
  options.refusalPause = std::chrono::milliseconds(400);
  options.hashCost = account_server::kTestHashCost;
  RunningServer server(options);
  TestClient guest(kPlayer, server.Port(), kGuest);
  ASSERT_TRUE(guest.Connected());
  const Bytes oldVersion = Login(u"alice", u"x", u"0.9\r\n");
  EXPECT_EQ(Decode(guest.Exchange(oldVersion), u"0.9\r\n").replyState, 5);
  guest.Send(oldVersion);
  EXPECT_FALSE(guest.ReadFrame(std::chrono::milliseconds(200))) << "answered inside the pause";
  EXPECT_EQ(Decode(guest.ReadFrame(), u"0.9\r\n").replyState, 5) << "never answered after it";
}

TEST(AccountServerHostile, AFloodOfRefusalsLeavesAFewLinesAndACount) {
  HarnessOptions options;
  options.exemptLoopback = false;
  options.logInterval = std::chrono::seconds(1);
  options.hashCost = account_server::kTestHashCost;
  RunningServer server(options);
  TestClient guest(kPlayer, server.Port(), kGuest);
  ASSERT_TRUE(guest.Connected());
  // Old-version logins cost nothing and are refused; unknown IDs cost a hash each, so only the
  // burst of 10 is answered and the rest are "busy".
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(Decode(guest.Exchange(Login(u"alice", u"x", u"0.9\r\n")), u"0.9\r\n").replyState, 5);
  }
  for (int i = 0; i < 30; ++i) {
    const auto state =
        Decode(guest.Exchange(Login(u"nobody" + FromUtf8(std::to_string(i)), u"x"))).replyState;
    EXPECT_EQ(state, i < 10 ? 2 : 4) << i;
  }
  // One line for the first refusal of each kind, one per request that got its hash.
  const auto lines = server.LogLines();
  EXPECT_EQ(LinesWith(lines, "127.0.0.2:", "result=4"), 1u);
  EXPECT_EQ(LinesWith(lines, "127.0.0.2:", "result=3"), 1u);
  EXPECT_EQ(LinesWith(lines, "127.0.0.2:", "result=1"), 10u);
  EXPECT_LE(lines.size(), 16u);
  EXPECT_TRUE(Eventually([&] {
    return LinesWith(server.LogLines(), "127.0.0.2 braked: 1018 more",
                     "19 guessing brake, 999 login result=4") == 1;
  }));
}

// One worker and a guest keeping sixteen logins waiting for it at every moment (its address let
// past the brake, as a balancer's would be): the player's login waits for at most a guest login
// or two, not for the sixteen queued before it, because the queue serves addresses in turn.
TEST(AccountServerHostile, APlayersLoginWaitsForOneTurnOfAGuestsFloodNotAllOfIt) {
  constexpr int kGuestConnections = 16;
  HarnessOptions options;
  options.exemptLoopback = false;
  options.exemptAddresses = {kGuest};
  options.threads = 1;
  options.hashCost = account_server::kMinimumHashCost;  // each login a real hash
  RunningServer server(options);
  TestClient player(kPlayer, server.Port());
  ASSERT_EQ(Decode(player.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  std::atomic<bool> stop{false};
  std::vector<std::thread> guests;
  for (int i = 0; i < kGuestConnections; ++i) {
    guests.emplace_back([&] {
      TestClient guest(kPlayer, server.Port(), kGuest);
      while (!stop && guest.Connected() && guest.Exchange(Login(u"alice", u"guess"))) {
      }
    });
  }
  const auto guestLines = [&] { return LinesWith(server.LogLines(), "127.0.0.2:", " login "); };
  // Wait until the guest's logins are being answered, so its queue is full of them.
  ASSERT_TRUE(Eventually([&] { return guestLines() >= 2 * kGuestConnections; }));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::size_t before = guestLines();
    EXPECT_EQ(Decode(player.Exchange(Login(u"alice", u"secret"))).replyState, 1);
    EXPECT_LE(guestLines() - before, 4u) << "the player waited behind the guest's queue";
  }
  stop = true;
  for (auto& t : guests) t.join();
}

}  // namespace
}  // namespace launcher::testing
