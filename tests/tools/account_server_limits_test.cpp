// The pieces that hold the account server against a hostile client, alone and on a clock the
// test moves: the token bucket, the guessing brake, the round-robin hash queue, the collapsed
// log, the address key the limits count under, and their command-line options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account_server.h"
#include "fair_queue.h"
#include "guess_brake.h"
#include "log_collapser.h"
#include "server_options.h"
#include "token_bucket.h"

namespace launcher::account_server {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

const BrakeClock::time_point kStart = BrakeClock::time_point{} + hours(1000);

TEST(TokenBucket, ABurstThenOneTokenPerRefillAndNeverMoreThanTheBurst) {
  TokenBucket bucket(3, seconds(10), kStart);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.TryTake(kStart)) << i;
  EXPECT_FALSE(bucket.TryTake(kStart));
  EXPECT_FALSE(bucket.TryTake(kStart + seconds(9))) << "a refill is not due yet";
  EXPECT_TRUE(bucket.TryTake(kStart + seconds(10)));
  EXPECT_FALSE(bucket.TryTake(kStart + seconds(10)));
  // A long quiet time fills it to the burst, no further.
  const auto later = kStart + hours(5);
  EXPECT_TRUE(bucket.Full(later));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.TryTake(later)) << i;
  EXPECT_FALSE(bucket.TryTake(later));
  // A clock stepping back gives nothing and takes nothing.
  EXPECT_FALSE(bucket.TryTake(later - hours(1)));
  EXPECT_TRUE(bucket.TryTake(later + seconds(10)));
}

TEST(GuessBrake, FailuresBackOffPerAccountAndAddressAndASuccessEndsTheWait) {
  BrakeLimits limits;
  limits.burst = 1000;  // the bucket is not what this test is about
  GuessBrake brake(limits);
  const std::string guest = "127.0.0.2", player = "127.0.0.1";
  auto now = kStart;
  // The free failures, then waits of 2, 4, 8 ... s after each further failure.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(brake.AdmitLogin(guest, "alice", now), BrakeVerdict::kAllowed) << i;
    brake.LoginFailed(guest, "alice", now);
  }
  ASSERT_EQ(brake.AdmitLogin(guest, "alice", now), BrakeVerdict::kAllowed);
  brake.LoginFailed(guest, "alice", now);
  for (const auto wait : {seconds(2), seconds(4), seconds(8), seconds(16)}) {
    SCOPED_TRACE(wait.count());
    EXPECT_EQ(brake.AdmitLogin(guest, "alice", now + wait - milliseconds(1)),
              BrakeVerdict::kAccountBackoff);
    // Neither the owner elsewhere nor the guest's other accounts wait.
    EXPECT_EQ(brake.AdmitLogin(player, "alice", now), BrakeVerdict::kAllowed);
    EXPECT_EQ(brake.AdmitLogin(guest, "bob", now), BrakeVerdict::kAllowed);
    now += wait;
    ASSERT_EQ(brake.AdmitLogin(guest, "alice", now), BrakeVerdict::kAllowed);
    brake.LoginFailed(guest, "alice", now);
  }
  // However many failures, the wait stops at the cap: the owner behind the same address is
  // kept out five minutes at most.
  for (int i = 0; i < 100; ++i) brake.LoginFailed(guest, "alice", now);
  EXPECT_EQ(brake.AdmitLogin(guest, "alice", now + minutes(5) - milliseconds(1)),
            BrakeVerdict::kAccountBackoff);
  now += minutes(5);
  ASSERT_EQ(brake.AdmitLogin(guest, "alice", now), BrakeVerdict::kAllowed);
  // The right password ends the streak: the next typo is free again.
  brake.LoginSucceeded(guest, "alice");
  brake.LoginFailed(guest, "alice", now);
  EXPECT_EQ(brake.AdmitLogin(guest, "alice", now), BrakeVerdict::kAllowed);
}

TEST(GuessBrake, EachAddressHasItsOwnBudgetOfHashes) {
  BrakeLimits limits;  // the defaults: 10 at once, then one every 10 s
  GuessBrake brake(limits);
  auto now = kStart;
  // A guest trying a new ID each time: no account waits, the address's budget stops it.
  int allowed = 0;
  for (int i = 0; i < 50; ++i) {
    allowed +=
        brake.AdmitLogin("127.0.0.2", "id" + std::to_string(i), now) == BrakeVerdict::kAllowed;
  }
  EXPECT_EQ(allowed, 10);
  EXPECT_EQ(brake.AdmitLogin("127.0.0.2", "another", now), BrakeVerdict::kAddressBudget);
  EXPECT_EQ(brake.AdmitRegistration("127.0.0.2", now), BrakeVerdict::kAddressBudget);
  // A handful of players behind another address (one home router) all log in and register.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(brake.AdmitLogin("10.1.1.1", "player" + std::to_string(i), now),
              BrakeVerdict::kAllowed);
    EXPECT_EQ(brake.AdmitRegistration("10.1.1.1", now), BrakeVerdict::kAllowed);
  }
  // Players who know their password get their token back: logging in all day costs nothing.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(brake.AdmitLogin("10.2.2.2", "player", now), BrakeVerdict::kAllowed) << i;
    brake.LoginSucceeded("10.2.2.2", "player");
  }
  // A minute later the guest has six more, not sixty.
  now += minutes(1);
  allowed = 0;
  for (int i = 0; i < 50; ++i) {
    allowed +=
        brake.AdmitLogin("127.0.0.2", "x" + std::to_string(i), now) == BrakeVerdict::kAllowed;
  }
  EXPECT_EQ(allowed, 6);
}

TEST(GuessBrake, RegistrationsPerHourCountOnlyAccountsMade) {
  BrakeLimits limits;
  limits.burst = 1000;
  limits.registrationsPerHour = 3;
  GuessBrake brake(limits);
  auto now = kStart;
  // A taken ID or a failing database gives its share back; made accounts keep theirs.
  ASSERT_EQ(brake.AdmitRegistration("127.0.0.2", now), BrakeVerdict::kAllowed);
  brake.RegistrationDone("127.0.0.2", false);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(brake.AdmitRegistration("127.0.0.2", now + minutes(i)), BrakeVerdict::kAllowed) << i;
    brake.RegistrationDone("127.0.0.2", true);
  }
  EXPECT_EQ(brake.AdmitRegistration("127.0.0.2", now + minutes(59)),
            BrakeVerdict::kRegistrationLimit);
  EXPECT_EQ(brake.AdmitRegistration("127.0.0.1", now), BrakeVerdict::kAllowed);
  // The hour slides: the first account's share comes back an hour after it was made.
  EXPECT_EQ(brake.AdmitRegistration("127.0.0.2", now + hours(1)), BrakeVerdict::kAllowed);
  EXPECT_EQ(brake.AdmitRegistration("127.0.0.2", now + hours(1)), BrakeVerdict::kRegistrationLimit);
  // Registrations held but not yet done count too: a burst of them cannot overshoot.
  GuessBrake zero(BrakeLimits{1000, seconds(10), 3, seconds(2), minutes(5), hours(1), 0});
  EXPECT_EQ(zero.AdmitRegistration("127.0.0.1", now), BrakeVerdict::kRegistrationLimit);
}

TEST(GuessBrake, ForgetsWhatIsBackToItsStart) {
  GuessBrake brake;
  auto now = kStart;
  for (int i = 0; i < 200; ++i) {
    const std::string address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    ASSERT_EQ(brake.AdmitLogin(address, "alice", now), BrakeVerdict::kAllowed);
    brake.LoginFailed(address, "alice", now);
  }
  EXPECT_EQ(brake.Remembered(), 400u);
  // Buckets full again after two minutes; failures kept for the hour after the last one.
  brake.AdmitLogin("10.9.9.9", "x", now + minutes(2));
  EXPECT_EQ(brake.Remembered(), 201u);
  brake.AdmitLogin("10.9.9.9", "x", now + hours(2));
  EXPECT_EQ(brake.Remembered(), 1u);
}

TEST(FairQueue, ServesAddressesInTurnAndRefusesWhenFull) {
  FairQueue<std::string> queue(6);
  for (const char* job : {"a1", "a2", "a3", "a4"}) ASSERT_TRUE(queue.Push("A", job));
  ASSERT_TRUE(queue.Push("B", "b1"));
  ASSERT_TRUE(queue.Push("C", "c1"));
  EXPECT_FALSE(queue.Push("D", "d1")) << "full";
  EXPECT_EQ(queue.Size(), 6u);
  std::vector<std::string> order;
  order.push_back(*queue.Pop());       // a1
  ASSERT_TRUE(queue.Push("D", "d1"));  // room again; D's turn comes after the keys waiting
  while (auto job = queue.Pop()) order.push_back(*job);
  // B and C wait behind one job of A's flood each, not four; D behind one more.
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "d1", "a3", "a4"}));
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_FALSE(queue.Pop());
}

TEST(LogCollapser, OneLinePerKindAndAddressThenACountPerInterval) {
  LogCollapser log(seconds(60), 2);
  auto now = kStart;
  std::vector<std::string> lines;
  const auto note = [&](const std::string& address, const std::string& kind) {
    for (auto& l : log.Note(address, kind, address + " " + kind, now)) lines.push_back(l);
  };
  for (int i = 0; i < 1000; ++i) note("127.0.0.2", "guessing brake");
  for (int i = 0; i < 10; ++i) note("127.0.0.2", "connection limit");
  note("127.0.0.1", "idle time-out");
  // Past two addresses in one interval, the rest are only counted.
  for (int i = 0; i < 500; ++i) note("10.0.0." + std::to_string(i % 250), "connection limit");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"127.0.0.2 guessing brake", "127.0.0.2 connection limit",
                                      "127.0.0.1 idle time-out"}));
  lines.clear();
  now += seconds(59);
  for (auto& l : log.Flush(now)) lines.push_back(l);
  EXPECT_TRUE(lines.empty()) << "the interval has not ended";
  now += seconds(1);
  for (auto& l : log.Flush(now)) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "127.0.0.2 braked: 1008 more refusals or closed connections like the "
                       "above in the last 60 s (9 connection limit, 999 guessing brake)",
                       "500 refusals or closed connections from further addresses in the last "
                       "60 s (more than 2 addresses braked at once)"}));
  // A new interval logs the first of each kind again; a quiet one logs nothing.
  lines.clear();
  note("127.0.0.2", "guessing brake");
  EXPECT_EQ(lines, (std::vector<std::string>{"127.0.0.2 guessing brake"}));
  EXPECT_TRUE(log.Flush(now + minutes(2)).empty());
}

// On a LAN every machine shares one IPv6 /64, so an IPv6 address counts whole: two players in
// the room are two addresses.
TEST(AddressKey, EachAddressWholeInItsCanonicalText) {
  struct Case {
    const char* address;
    const char* key;
  } cases[] = {
      {"127.0.0.2", "127.0.0.2"},
      {"::ffff:192.168.1.7", "192.168.1.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2:aaaa:bbbb:cccc:dddd"},
      {"2001:0db8:0001:0002:0000:0000:0000:0001", "2001:db8:1:2::1"},
      {"fe80::1", "fe80::1"},
      {"fe80::2", "fe80::2"},
      {"::1", "::1"},
      {"unknown peer", "unknown peer"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressKey(c.address), c.key) << c.address;
}

TEST(AccountServerOptions, LimitsAgainstAHostileClient) {
  const auto parsed =
      ParseServerOptions({"--max-clients-per-address", "4", "--exempt-loopback",
                          "--write-timeout=3", "--hash-queue", "64", "--registrations-per-hour",
                          "0", "--exempt-address", "10.0.0.9", "--exempt-address=fd00::1"});
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed)) << std::get<std::string>(parsed);
  const ServerConfig& server = std::get<ServerOptions>(parsed).server;
  EXPECT_EQ(server.maxClientsPerAddress, 4u);
  EXPECT_TRUE(server.exemptLoopback);
  EXPECT_EQ(server.writeTimeout, seconds(3));
  EXPECT_EQ(server.hashQueue, 64u);
  EXPECT_EQ(server.brake.registrationsPerHour, 0u);
  EXPECT_EQ(server.exemptAddresses, (std::vector<std::string>{"10.0.0.9", "fd00::1"}));

  const ServerConfig defaults = std::get<ServerOptions>(ParseServerOptions({})).server;
  EXPECT_FALSE(defaults.exemptLoopback);
  EXPECT_LT(defaults.maxClientsPerAddress, defaults.maxClients);

  for (const char* bad : {"--max-clients-per-address=0", "--write-timeout=0", "--hash-queue=0",
                          "--registrations-per-hour=-1", "--registrations-per-hour=lots",
                          "--exempt-address=balancer"}) {
    const auto result = ParseServerOptions({bad});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << bad;
    const std::string name = std::string(bad).substr(0, std::string(bad).find('='));
    EXPECT_NE(std::get<std::string>(result).find(name), std::string::npos) << bad;
  }
  for (const char* option : {"--max-clients-per-address", "--exempt-loopback", "--write-timeout",
                             "--hash-queue", "--registrations-per-hour", "--exempt-address"}) {
    EXPECT_NE(HelpText().find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace launcher::account_server
