// The account server against the launcher's own request encoders and reply decoder, over
// loopback: every frame here is built by the launcher, every reply judged by its decoder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
#include "account/wire_text.h"
#include "base/utf.h"
#include "lang/text_ids.h"
#include "tools/launcher_exchange.h"
#include "tools/server_harness.h"
#include "wire_format.h"

namespace launcher {
namespace {

using testing::Decode;
using testing::HarnessOptions;
using testing::kLocale;
using testing::Login;
using testing::Register;
using testing::TextIdOf;
using testing::kGameVersion;
using testing::RunningServer;
using testing::TestClient;
namespace tid = text_id;

// True only for non-empty text whose every code unit lies in 0x21–0x7E, so blanks, control
// characters and anything outside ASCII fail; for example "a1" passes, while "a b" and "" do not.
bool PrintableWithoutBlanks(const Text& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c > 0x20 && c < 0x7F; });
}

// A registration and then logins on the same socket and on a fresh one. Every login of one account
// keeps the account's number but gets new launch text, and the next account registered gets the
// next number.
TEST(AccountServer, RegistrationThenLoginStartsTheGameWithFreshTokens) {
  RunningServer server;
  TestClient client("127.0.0.1", server.Port());
  ASSERT_TRUE(client.Connected());

  const ReplyOutcome registered = Decode(client.Exchange(Register(u"alice", u"secret")));
  EXPECT_EQ(registered.requestType, kReplyRegistration);
  EXPECT_EQ(registered.replyState, 1);
  EXPECT_FALSE(registered.message.has_value());
  EXPECT_FALSE(registered.failure.has_value());

  // The launcher leaves the socket open after a registration; the next request may use it.
  const ReplyOutcome first = Decode(client.Exchange(Login(u"alice", u"secret")));
  ASSERT_EQ(first.replyState, 1);
  ASSERT_TRUE(first.loginFields.has_value());
  // The first account registered on a fresh server has number 1; bob, registered second, is
  // expected to get 2 further down.
  EXPECT_EQ(first.loginFields->launchNumber, 1);
  EXPECT_EQ(first.loginFields->gameServerPort, 5800);
  EXPECT_EQ(first.loginFields->gameServerAddress, u"10.0.0.2");
  EXPECT_TRUE(PrintableWithoutBlanks(first.loginFields->launchText))
      << ToUtf8(first.loginFields->launchText);
  EXPECT_FALSE(first.message.has_value());

  // A second connection for the same account, so a token that differs below belongs to each login,
  // not to each connection.
  TestClient again("127.0.0.1", server.Port());
  const ReplyOutcome second = Decode(again.Exchange(Login(u"alice", u"secret")));
  ASSERT_TRUE(second.loginFields.has_value());
  EXPECT_EQ(second.loginFields->launchNumber, 1);
  EXPECT_NE(second.loginFields->launchText, first.loginFields->launchText);

  // A second account gets the next number.
  EXPECT_EQ(Decode(again.Exchange(Register(u"bob.x_1", u"pw"))).replyState, 1);
  const ReplyOutcome bob = Decode(again.Exchange(Login(u"bob.x_1", u"pw")));
  ASSERT_TRUE(bob.loginFields.has_value());
  EXPECT_EQ(bob.loginFields->launchNumber, 2);

  // One log line per request naming the peer, the request type, the ID and the result.
  const auto lines = server.LogLines();
  const auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("127.0.0.1:") == 0 && l.find(part) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("registration id=\"alice\" result=0 registered"));
  EXPECT_TRUE(has("login id=\"alice\" result=0 accepted"));
}

// One connection serves every case, so a refusal must leave the socket open for the next request.
// The last case expects an accepted login, with state 1 and no text ID, for a version that lacks
// its line end.
TEST(AccountServer, LoginRefusalsDecodeToTheirMessages) {
  RunningServer server;
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  struct Case {
    const char* name;
    Text id, password, version;
    std::int32_t state;
    std::int32_t textId;
  } cases[] = {
      {"unknown ID", u"nobody", u"secret", kGameVersion, 2, tid::kLoginNoSuchAccount},
      {"IDs are case-sensitive", u"ALICE", u"secret", kGameVersion, 2, tid::kLoginNoSuchAccount},
      {"ID the server never registers", u"a b", u"secret", kGameVersion, 2,
       tid::kLoginNoSuchAccount},
      {"wrong password", u"alice", u"Secret", kGameVersion, 3, tid::kLoginWrongPassword},
      {"empty ID", u"", u"secret", kGameVersion, 6, tid::kFormIncomplete},
      {"empty password", u"alice", u"", kGameVersion, 6, tid::kFormIncomplete},
      {"other version", u"alice", u"secret", u"1.0.8\r\n", 5, tid::kVersionRefused},
      {"version without its line end", u"alice", u"secret", u"1.0.7", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Decode gets the version that was sent, so the reply is judged against the same version the
    // request carried.
    const ReplyOutcome o = Decode(client.Exchange(Login(c.id, c.password, c.version)), c.version);
    EXPECT_EQ(o.replyState, c.state);
    EXPECT_EQ(TextIdOf(o), c.textId);
    EXPECT_FALSE(o.failure.has_value());
    // Only the version refusal carries arguments: the version the client sent and a sentence
    // naming the one the server accepts.
    if (c.textId == tid::kVersionRefused) {
      ASSERT_TRUE(o.message.has_value());
      EXPECT_EQ(o.message->args,
                (std::vector<Text>{c.version, u"This server accepts version 1.0.7."}));
    }
  }
}

// Refusals map to states: 2 means the ID is taken, 6 a malformed ID, 3 a bad nickname, 4 a bad
// e-mail and 7 another version. An ID that is empty, holds a blank or has non-ASCII characters
// decodes to the same text ID as one that is too long.
TEST(AccountServer, RegistrationRefusalsDecodeToTheirMessages) {
  RunningServer server;
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  struct Case {
    const char* name;
    Bytes request;
    Text version;
    std::int32_t state;
    std::int32_t textId;
  } cases[] = {
      {"ID taken", Register(u"alice", u"other"), kGameVersion, 2, tid::kRegisterIdTaken},
      {"ID of 17 characters", Register(u"abcdefghijklmnopq", u"pw"), kGameVersion, 6,
       tid::kIdTooLong},
      {"ID with a blank", Register(u"al ice", u"pw"), kGameVersion, 6, tid::kIdTooLong},
      {"ID in Chinese", Register(u"小明", u"pw"), kGameVersion, 6, tid::kIdTooLong},
      {"empty ID", Register(u"", u"pw"), kGameVersion, 6, tid::kIdTooLong},
      {"nickname of 13 bytes", Register(u"carol", u"pw", u"abcdefghijklm"), kGameVersion, 3,
       tid::kRegisterNickTaken},
      {"nickname of 7 Chinese characters", Register(u"carol", u"pw", u"一二三四五六七"),
       kGameVersion, 3, tid::kRegisterNickTaken},
      {"empty nickname", Register(u"carol", u"pw", u""), kGameVersion, 3,
       tid::kRegisterNickTaken},
      {"e-mail without @", Register(u"carol", u"pw", u"Carol", u"carol.example.org"),
       kGameVersion, 4, tid::kRegisterEmailRefused},
      {"e-mail with a blank", Register(u"carol", u"pw", u"Carol", u"c arol@example.org"),
       kGameVersion, 4, tid::kRegisterEmailRefused},
      {"other version",
       Register(u"carol", u"pw", u"Carol", u"", kGenderCodeMale, u"0.9\r\n"), u"0.9\r\n", 7,
       tid::kVersionRefused},
      // Accepted at the limits: 16-character ID, six Chinese characters (12 bytes), an
      // 8-character Chinese password, the female code, an e-mail.
      {"limits", Register(u"abcdefghijklmnop", u"八个汉字八个汉字", u"一二三四五六",
                          u"p@example.org", kGenderCodeFemale),
       kGameVersion, 1, 0},
  };
  // Each reply must still be a registration reply, whatever its state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplyOutcome o = Decode(client.Exchange(c.request), c.version);
    EXPECT_EQ(o.requestType, kReplyRegistration);
    EXPECT_EQ(o.replyState, c.state);
    EXPECT_EQ(TextIdOf(o), c.textId);
    EXPECT_FALSE(o.failure.has_value());
    if (c.textId == tid::kVersionRefused) {
      ASSERT_TRUE(o.message.has_value());
      EXPECT_EQ(o.message->args,
                (std::vector<Text>{c.version, u"This server accepts version 1.0.7."}));
    }
  }
  // Nothing refused was stored; the account at the limits logs in.
  EXPECT_EQ(Decode(client.Exchange(Login(u"carol", u"pw"))).replyState, 2);
  // State 3 shows the refused "ID taken" attempt did not change alice's password: "other" is still
  // wrong.
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"other"))).replyState, 3);
  EXPECT_EQ(Decode(client.Exchange(Login(u"abcdefghijklmnop", u"八个汉字八个汉字"))).replyState, 1);
}

// A bystander connection opened before the bad one still gets its answer afterwards, and new
// connections are served: a malformed frame costs only its own connection.
TEST(AccountServer, MalformedFramesCloseOnlyTheirConnection) {
  // Each case sends one broken request on its own connection while a bystander connection is
  // already open.
  RunningServer server;
  TestClient setup("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(setup.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  const Bytes login = Login(u"alice", u"secret");
  // Returns a copy of the valid login with the byte at the given position replaced, so each case
  // differs from a good frame in one place only.
  const auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes b = login;
    b[at] = value;
    return b;
  };
  Bytes trailing = login;
  trailing.push_back(0);
  // Only byte 2 of the length is rewritten, so the header covers the added zero byte and the extra
  // byte after the fields is the only fault.
  trailing[2] = static_cast<std::uint8_t>(trailing.size() - 4);
  Bytes lowerDigest = login;
  // Lowers the last 64 bytes of the login; the server must treat this as malformed, not as an
  // equal value.
  for (std::size_t i = lowerDigest.size() - 64; i < lowerDigest.size(); ++i) {
    lowerDigest[i] = static_cast<std::uint8_t>(::tolower(lowerDigest[i]));
  }
  const std::size_t overLimit = account_server::kMaxRequestBody + 1;
  // The length is stored low byte first in bytes 2 and 3, the same order the load tests read from
  // header[2] + 256 * header[3]. The body is one byte longer than kMaxRequestBody.
  Bytes overLimitFrame = {0xFF, 0x01, static_cast<std::uint8_t>(overLimit & 0xFF),
                          static_cast<std::uint8_t>(overLimit >> 8)};
  overLimitFrame.resize(4 + overLimit, 0x41);
  const std::string http = "GET / HTTP/1.0\r\n\r\n";

  struct Case {
    const char* name;
    Bytes bytes;
    // Half-closes the sending side so the server sees the end of the stream in the middle of a
    // frame, not just a pause.
    bool endStream;  // half-close after sending (a truncated frame)
  } cases[] = {
      {"bad marker", with(0, 0xFE), false},
      {"length with high byte 0x80", {0xFF, 0x01, 0x00, 0x80, 0x07, 0x00}, false},
      {"length 0x7FFF", {0xFF, 0x01, 0xFF, 0x7F}, false},
      {"length one over the largest request", overLimitFrame, false},
      {"unknown request type", {0xFF, 0x03, 0x00, 0x00}, false},
      {"garbage", Bytes(http.begin(), http.end()), false},
      {"truncated body", Bytes(login.begin(), login.end() - 10), true},
      {"truncated header", {0xFF, 0x01}, true},
      {"constant 8 instead of 7", with(4, 8), false},
      {"field past the body", {0xFF, 0x01, 0x06, 0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x41}, false},
      {"byte after the fields", trailing, false},
      {"lower-case digest", lowerDigest, false},
      {"registration without password", Register(u"carol", u""), false},
      {"unknown gender code", Register(u"carol", u"pw", u"Carol", u"", 0), false},
  };
  // The bystander connects before the bad frame is sent, so it must survive the bad connection's
  // close. A fresh connection afterwards shows the server still accepts new ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient bystander("127.0.0.1", server.Port());
    TestClient bad("127.0.0.1", server.Port());
    ASSERT_TRUE(bystander.Connected() && bad.Connected());
    bad.Send(c.bytes);
    if (c.endStream) bad.ShutdownSend();
    EXPECT_TRUE(bad.ClosedWithoutReply());
    EXPECT_EQ(Decode(bystander.Exchange(login)).replyState, 1);
    TestClient fresh("127.0.0.1", server.Port());
    EXPECT_EQ(Decode(fresh.Exchange(login)).replyState, 1);
  }
  const auto lines = server.LogLines();
  // Counts the log lines for closed connections; the test expects exactly as many as there are
  // malformed cases.
  const auto closedLines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("connection closed") != std::string::npos;
  });
  EXPECT_EQ(closedLines, static_cast<long>(std::size(cases)));
}

TEST(AccountServer, RequestsSplitOrJoinedOnTheStreamAreAnsweredInOrder) {
  RunningServer server;
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  // Byte by byte, with pauses: TCP may deliver a frame in pieces.
  const Bytes login = Login(u"alice", u"secret");
  // One byte per send, with a pause after each, so the server has to collect a frame from many
  // partial reads.
  for (std::uint8_t b : login) {
    client.Send({b});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Decode(client.ReadFrame()).replyState, 1);

  // Two frames in one send: two replies, in order.
  Bytes both = Login(u"alice", u"wrong");
  both.insert(both.end(), login.begin(), login.end());
  client.Send(both);
  auto first = client.ReadFrame();
  auto second = client.ReadFrame();
  ASSERT_TRUE(first && second);
  // Both reply frames are joined and fed to one decoder, which must split them back into two
  // outcomes.
  Bytes joined = *first;
  joined.insert(joined.end(), second->begin(), second->end());
  ReplyDecoder decoder;
  const auto outcomes = decoder.Feed(joined, kLocale, kGameVersion);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].replyState, 3);
  EXPECT_EQ(outcomes[1].replyState, 1);
}

// With a 400 ms time-out, the loop below runs for at least 900 ms. That is over twice the time-out
// for the silent connection and the half-header one, while the active client never waits more than
// about 150 ms between requests.
TEST(AccountServer, IdleConnectionsTimeOutWhileActiveOnesStay) {
  HarnessOptions options;
  options.idleTimeout = std::chrono::milliseconds(400);
  RunningServer server(options);
  TestClient setup("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(setup.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  TestClient silent("127.0.0.1", server.Port());
  TestClient halfHeader("127.0.0.1", server.Port());
  TestClient active("127.0.0.1", server.Port());
  // Two bytes of a four-byte header: a partial frame must not keep a connection alive forever.
  halfHeader.Send({0xFF, 0x01});
  // The active client's requests keep resetting its own timer past the others' time-out.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Decode(active.Exchange(Login(u"alice", u"secret"))).replyState, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // A short wait is enough, because both should already have been closed during the loop.
  EXPECT_TRUE(silent.ClosedWithoutReply(std::chrono::milliseconds(100)));
  EXPECT_TRUE(halfHeader.ClosedWithoutReply(std::chrono::milliseconds(100)));
  EXPECT_EQ(Decode(active.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  const auto lines = server.LogLines();
  // At least two lines, one for silent and one for halfHeader; the idle setup client may add a
  // third.
  EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("idle time-out; connection closed") != std::string::npos;
                          }),
            2);
}

// A burst of logins keeps the one worker busy for several idle time-outs. The clients sent their
// requests at once, so none of them is idle: the server's own delay must not close them.
TEST(AccountServer, IdleTimeOutNeverClosesAClientWaitingForTheServer) {
  // With one worker, the queued logins are served one after another, so the last ones wait for the
  // server longer than the idle time-out.
  HarnessOptions options;
  options.idleTimeout = std::chrono::milliseconds(300);
  options.threads = 1;
  RunningServer server(options);
  TestClient setup("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(setup.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  const Bytes login = Login(u"alice", u"secret");
  // As many logins as keep the worker busy for three time-outs, by the quickest of a few.
  auto quickest = std::chrono::steady_clock::duration::max();
  // The quickest of five timed logins gives a lower bound for the cost of one login, hashing
  // included.
  for (int i = 0; i < 5; ++i) {
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(Decode(setup.Exchange(login)).replyState, 1);
    quickest = std::min(quickest, std::chrono::steady_clock::now() - before);
  }
  // The number of logins that fill three time-outs. For example, 900 ms / 5 ms gives 180; 900 ms /
  // 0.5 ms gives 1800, clamped to 900; 900 ms / 50 ms gives 18, raised to 20. The max with one
  // tick avoids dividing by zero.
  const long count = std::clamp<long>(
      3 * options.idleTimeout / std::max(quickest, std::chrono::steady_clock::duration(1)), 20,
      900);

  // Both ends of every connection are descriptors in this process, hence twice the count, plus
  // some spare.
  ASSERT_TRUE(testing::AllowOpenFiles(static_cast<std::size_t>(2 * count + 64)));
  std::vector<int> clients;
  for (long i = 0; i < count; ++i) {
    clients.push_back(testing::ConnectLoopback(server.Port()));
    ASSERT_GE(clients.back(), 0);
  }
  // Every request goes out before any reply is read, so all clients are waiting together.
  // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
  for (int fd : clients) {
    ASSERT_EQ(::send(fd, login.data(), login.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(login.size()));
  }
  const auto start = std::chrono::steady_clock::now();
  long accepted = 0;
  for (int fd : clients) {
    const auto reply = testing::ReadReplyFrame(fd);
    if (reply && Decode(reply).replyState == 1) ++accepted;
    ::close(fd);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(accepted, count);
  // Unless the replies took longer than the time-out, the burst never put the rule to the test.
  EXPECT_GT(took, options.idleTimeout) << count << " logins never outlasted the time-out";
}

TEST(AccountServer, ConnectionsOverTheCapAreClosedAndTheCapFreesUp) {
  HarnessOptions options;
  options.maxClients = 2;
  RunningServer server(options);
  auto a = std::make_unique<TestClient>("127.0.0.1", server.Port());
  TestClient b("127.0.0.1", server.Port());
  // An exchange on each makes sure the server has taken both before the third arrives.
  EXPECT_EQ(Decode(a->Exchange(Login(u"x", u"y"))).replyState, 2);
  EXPECT_EQ(Decode(b.Exchange(Login(u"x", u"y"))).replyState, 2);
  TestClient over("127.0.0.1", server.Port());
  // A third connection is over the cap of two, so the server closes it without a reply.
  EXPECT_TRUE(over.ClosedWithoutReply());

  a.reset();
  // Polls for up to two seconds, 200 times 10 ms, until the server has let go of a's slot.
  for (int i = 0; i < 200 && server.OpenConnections() > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  TestClient next("127.0.0.1", server.Port());
  EXPECT_EQ(Decode(next.Exchange(Login(u"x", u"y"))).replyState, 2);
}

// With every descriptor in use the server cannot take new connections; they wait in the listen
// queue and are served once descriptors are free again.
TEST(AccountServer, OutOfDescriptorsDelaysNewConnectionsWithoutLosingThem) {
  RunningServer server;
  TestClient setup("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(setup.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  constexpr int kWaiting = 3;
  int sockets[kWaiting];
  // The sockets are made before the limit is lowered, since none could be made afterwards.
  // SO_RCVTIMEO bounds every receive on them to 5 seconds.
  for (int& fd : sockets) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // A new descriptor takes the lowest free number: with the limit there, none can be made.
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit full = saved;
  full.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &full), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const Bytes login = Login(u"alice", u"secret");
  for (int fd : sockets) {
    // Connect and send still succeed: the kernel completes the handshake and queues the data in
    // the listen queue without an accept.
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, login.data(), login.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(login.size()));
  }
  // Gives the server time to try an accept and fail while the limit is in force.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto lines = server.LogLines();
  // Read before the limit is restored; the count of 1 is the setup connection alone.
  const std::size_t openWhileFull = server.OpenConnections();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("failed: Too many open files") != std::string::npos;
  }));
  EXPECT_EQ(openWhileFull, 1u) << "a connection was taken without a descriptor";

  for (int fd : sockets) {
    // Once the limit is restored, the queued connections are accepted and each gets its reply.
    EXPECT_EQ(Decode(testing::ReadReplyFrame(fd)).replyState, 1);
    ::close(fd);
  }
  // The established connection went on working throughout.
  EXPECT_EQ(Decode(setup.Exchange(login)).replyState, 1);
}

// Skips when the machine has no IPv6 loopback.
std::unique_ptr<RunningServer> ServerOnIpv6Loopback(std::vector<std::string> listen) {
  HarnessOptions options;
  options.listen = std::move(listen);
  // A std::runtime_error from starting the server becomes nullptr, so the caller can skip instead
  // of failing.
  try {
    return std::make_unique<RunningServer>(options);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

TEST(AccountServer, ServesIpv4AndIpv6OnOnePort) {
  // One server listening on both loopback addresses, so an account registered over IPv6 must log
  // in over IPv4.
  auto server = ServerOnIpv6Loopback({"127.0.0.1", "::1"});
  if (!server) GTEST_SKIP() << "no IPv6 loopback here";
  TestClient v6("::1", server->Port());
  ASSERT_TRUE(v6.Connected());
  EXPECT_EQ(Decode(v6.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  TestClient v4("127.0.0.1", server->Port());
  const ReplyOutcome o = Decode(v4.Exchange(Login(u"alice", u"secret")));
  EXPECT_EQ(o.replyState, 1);
  const auto lines = server->LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    // rfind with position 0 tests for a prefix: an IPv6 peer is logged in brackets ahead of its
    // port.
    return l.rfind("[::1]:", 0) == 0 && l.find("registration id=\"alice\"") != std::string::npos;
  }));
}

}  // namespace
}  // namespace launcher
