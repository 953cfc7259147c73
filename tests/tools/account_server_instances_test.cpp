// Several server instances on one PostgreSQL database: accounts registered through one log in
// through another, the same ID registered through two at the same moment has one winner,
// session tokens are unique across instances, a database that goes away answers "busy" at once
// and is used again as soon as it is back, and an instance killed mid-registration loses no
// acknowledged account.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "lang/text_ids.h"
#include "password_hash.h"
#include "tools/launcher_exchange.h"
#include "tools/private_postgres.h"
#include "tools/server_program.h"

namespace launcher::testing {
namespace {

namespace srv = account_server;
namespace tid = text_id;

HarnessOptions OnDatabase(const std::string& location) {
  HarnessOptions options;
  options.database = location;
  options.hashCost = srv::kTestHashCost;
  return options;
}

TEST(AccountServerInstances, AccountsAndUniqueTokensAcrossTwoInstances) {
  const std::string db = SharedPostgres().NewDatabase();
  RunningServer a(OnDatabase(db));
  RunningServer b(OnDatabase(db));
  TestClient toA("127.0.0.1", a.Port());
  TestClient toB("127.0.0.1", b.Port());
  ASSERT_EQ(Decode(toA.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  ASSERT_EQ(Decode(toB.Exchange(Register(u"bob", u"secret"))).replyState, 1);
  EXPECT_EQ(Decode(toB.Exchange(Register(u"alice", u"other"))).replyState, 2);

  std::set<Text> tokens;
  std::set<std::int32_t> numbers[2];
  for (int i = 0; i < 20; ++i) {
    TestClient& client = i % 2 ? toA : toB;
    const Text id = i % 4 < 2 ? u"alice" : u"bob";
    const ReplyOutcome o = Decode(client.Exchange(Login(id, u"secret")));
    ASSERT_EQ(o.replyState, 1);
    ASSERT_TRUE(o.loginFields);
    tokens.insert(o.loginFields->launchText);
    numbers[i % 4 < 2 ? 0 : 1].insert(o.loginFields->launchNumber);
  }
  EXPECT_EQ(tokens.size(), 20u);
  // One number per account whichever instance answers.
  EXPECT_EQ(numbers[0].size(), 1u);
  EXPECT_EQ(numbers[1].size(), 1u);
  EXPECT_NE(*numbers[0].begin(), *numbers[1].begin());
}

TEST(AccountServerInstances, OneIdRegisteredThroughTwoInstancesAtOnceHasOneWinner) {
  const std::string db = SharedPostgres().NewDatabase();
  RunningServer a(OnDatabase(db));
  RunningServer b(OnDatabase(db));
  TestClient toA("127.0.0.1", a.Port());
  TestClient toB("127.0.0.1", b.Port());
  constexpr int kIds = 40;
  int winsOfA = 0;
  for (int i = 0; i < kIds; ++i) {
    const Text id = u"race" + FromUtf8(std::to_string(i));
    SCOPED_TRACE(ToUtf8(id));
    // Both requests leave before either reply is read.
    toA.Send(Register(id, u"from-a"));
    toB.Send(Register(id, u"from-b"));
    const ReplyOutcome ra = Decode(toA.ReadFrame());
    const ReplyOutcome rb = Decode(toB.ReadFrame());
    ASSERT_EQ(std::multiset<std::int32_t>({ra.replyState.value_or(0), rb.replyState.value_or(0)}),
              (std::multiset<std::int32_t>{1, 2}));
    const ReplyOutcome& loser = ra.replyState == 2 ? ra : rb;
    EXPECT_EQ(TextIdOf(loser), tid::kRegisterIdTaken);
    winsOfA += ra.replyState == 1;
    // The stored password is the winner's.
    const Text winner = ra.replyState == 1 ? u"from-a" : u"from-b";
    EXPECT_EQ(Decode(toB.Exchange(Login(id, winner))).replyState, 1);
  }
  EXPECT_EQ(QueryPostgres(db, "SELECT id FROM accounts").size(), static_cast<std::size_t>(kIds));
  std::printf("race: instance A won %d of %d\n", winsOfA, kIds);
}

TEST(AccountServerInstances, ADatabaseThatGoesAwayAnswersBusyAtOnceAndComesBack) {
  PrivatePostgres& cluster = SharedPostgres();
  const std::string db = cluster.NewDatabase();
  RunningServer server(OnDatabase(db));
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  ASSERT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 1);

  cluster.Stop();
  ExpectServerBusy(client, u"alice", u"bob");

  cluster.Start();
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  EXPECT_EQ(Decode(client.Exchange(Register(u"bob", u"secret"))).replyState, 1);

  // A restart between two requests leaves the pooled connections dead: the next request still
  // succeeds, on a fresh connection.
  cluster.Stop();
  cluster.Start();
  EXPECT_EQ(Decode(client.Exchange(Login(u"bob", u"secret"))).replyState, 1);
  EXPECT_EQ(Decode(client.Exchange(Register(u"carol", u"secret"))).replyState, 1);
}

// Rows of the accounts as (number, nickname, gender, email, password) by ID.
std::map<std::string, std::pair<std::int32_t, std::string>> StoredAccounts(
    const std::string& db, const std::map<std::string, Sent>& sent) {
  std::map<std::string, std::pair<std::int32_t, std::string>> out;
  const auto rows = QueryPostgres(
      db,
      "SELECT number::text, id, nickname, gender::text, email, salt, iterations::text,"
      " password_hash, hash_scheme, memory_kib::text FROM accounts");
  for (const auto& r : rows) {
    const std::string& id = r[1];
    SCOPED_TRACE("account " + id);
    const auto it = sent.find(id);
    if (it == sent.end()) {
      ADD_FAILURE() << "an account nobody registered";
      continue;
    }
    const Sent& s = it->second;
    EXPECT_EQ(r[2], s.nickname);
    EXPECT_EQ(r[3], std::to_string(s.gender));
    EXPECT_EQ(r[4], s.email);
    srv::StoredPassword stored;
    stored.salt.assign(r[5].begin(), r[5].end());
    stored.iterations = std::stoi(r[6]);
    stored.hash.assign(r[7].begin(), r[7].end());
    EXPECT_EQ(r[8], "argon2id");
    stored.memoryKib = static_cast<std::uint32_t>(std::stoul(r[9]));
    EXPECT_TRUE(srv::DigestMatches(srv::LauncherDigestOf(s.password), stored));
    out[id] = {std::stoi(r[0]), s.password};
  }
  return out;
}

// Two programs register accounts side by side at the real hash cost; one of them is killed
// with SIGKILL at a random moment, round after round, while the other goes on.
TEST(AccountServerInstances, SigkillOfOneInstanceLosesNoAcknowledgedAccount) {
  constexpr int kRounds = 5;
  ScratchDir dir;
  const std::string db = SharedPostgres().NewDatabase();
  Program survivor(db, dir.Path() / "survivor.log");
  const auto survivorPort = survivor.WaitUntilListening();
  ASSERT_TRUE(survivorPort);
  std::mt19937 rng(1811);
  std::map<std::string, Sent> sent;
  int acknowledged = 0, unanswered = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program victim(db, dir.Path() / ("victim" + std::to_string(round) + ".log"));
    const auto victimPort = victim.WaitUntilListening();
    ASSERT_TRUE(victimPort);

    asio::io_context io;
    std::atomic<bool> firstAck{false};
    std::vector<std::unique_ptr<Registrar>> registrars;
    for (int i = 0; i < 4; ++i) {
      registrars.push_back(std::make_unique<Registrar>(io, i < 2 ? *victimPort : *survivorPort,
                                                       round, i, sent, firstAck));
    }
    std::thread clients([&io] { io.run(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!firstAck && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(firstAck) << "no registration answered";
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100000));
    victim.Kill();
    // The survivor's clients go on a little past the kill, then stop mid-request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    io.stop();
    clients.join();
    registrars.clear();

    const auto stored = StoredAccounts(db, sent);
    std::map<std::string, std::int32_t> numbers;
    for (const auto& [id, row] : stored) numbers[id] = row.first;
    for (const auto& [id, s] : sent) {
      if (s.round != round) continue;
      s.acknowledged ? ++acknowledged : ++unanswered;
      if (s.acknowledged) {
        EXPECT_TRUE(stored.count(id)) << "acknowledged account " << id << " lost";
      }
    }
    // Every acknowledged account, whichever instance took it, logs in through the survivor.
    ExpectLogins(*survivorPort, sent, round, numbers);
  }
  std::printf("kill of one of two instances: %d rounds, %d registrations acknowledged, %d "
              "unanswered\n",
              kRounds, acknowledged, unanswered);
  EXPECT_GT(acknowledged, kRounds);
  EXPECT_EQ(survivor.Stop(), 0);
}

}  // namespace
}  // namespace launcher::testing
