// A guest on 127.0.0.2 guessing passwords and registering in bulk, a player on 127.0.0.1 (the
// two loopback addresses stand for two machines), through the real server on each back end,
// with the brake's clock moved by the test: the guest is braked and answered "server busy" at
// once, the player is never slowed, and a registration of a taken ID costs no hash.
#include <atomic>
#include <optional>

#include "account/wire_text.h"
#include "base/utf.h"
#include "lang/text_ids.h"
#include "password_hash.h"
#include "tools/account_store_suite.h"
#include "tools/launcher_exchange.h"

namespace launcher::testing {
namespace {

namespace srv = account_server;

constexpr const char* kPlayer = "127.0.0.1";
constexpr const char* kGuest = "127.0.0.2";

// The brake's clock: the real one, moved on by the test instead of waiting.
struct MovableClock {
  std::atomic<std::int64_t> aheadMs{0};
  void Advance(std::chrono::milliseconds by) { aheadMs += by.count(); }
  std::function<std::chrono::steady_clock::time_point()> Function() {
    return [this] {
      return std::chrono::steady_clock::now() + std::chrono::milliseconds(aheadMs.load());
    };
  }
};

// Login reply states as the launcher reads them.
constexpr std::int32_t kAccepted = 1, kNoSuchAccount = 2, kWrongPassword = 3, kBusy = 4;
// Registration reply states.
constexpr std::int32_t kRegistered = 1, kIdTaken = 2, kRegistrationBusy = 5;

std::optional<std::int32_t> LoginState(TestClient& client, const Text& id, const Text& password) {
  return Decode(client.Exchange(Login(id, password))).replyState;
}

std::optional<std::int32_t> RegisterState(TestClient& client, const Text& id) {
  return Decode(client.Exchange(Register(id, u"secret"))).replyState;
}

TEST_P(AccountStoreSuite, AGuessingGuestIsBrakedWhileThePlayerElsewhereLogsIn) {
  MovableClock clock;
  HarnessOptions options = Options();
  options.exemptLoopback = false;
  options.clock = clock.Function();
  RunningServer server(options);
  TestClient player(kPlayer, server.Port());
  TestClient guest(kPlayer, server.Port(), kGuest);
  ASSERT_TRUE(player.Connected() && guest.Connected());
  ASSERT_EQ(RegisterState(player, u"alice"), kRegistered);

  // Three free failures and a fourth that starts the wait (2 s), then "busy" at once.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LoginState(guest, u"alice", u"guess"), kWrongPassword) << i;
  const ReplyOutcome braked = Decode(guest.Exchange(Login(u"alice", u"guess")));
  EXPECT_EQ(braked.replyState, kBusy);
  EXPECT_EQ(TextIdOf(braked), text_id::kServerBusy);
  // The owner on the player's machine is not slowed by any of it.
  EXPECT_EQ(LoginState(player, u"alice", u"secret"), kAccepted);
  // Even the right password waits out the guest's address's wait for this account ...
  EXPECT_EQ(LoginState(guest, u"alice", u"secret"), kBusy);
  // ... and is let through when it ends, which also ends the streak.
  clock.Advance(std::chrono::seconds(2));
  EXPECT_EQ(LoginState(guest, u"alice", u"secret"), kAccepted);
  EXPECT_EQ(LoginState(guest, u"alice", u"typo"), kWrongPassword);
  EXPECT_EQ(LoginState(guest, u"alice", u"secret"), kAccepted);

  // An unknown ID is a failure like a wrong password, and each try takes from the address's
  // budget (10 at once; the 5 failures spent 5, the successes gave theirs back): the guest
  // gets five more answers, then "busy".
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(LoginState(guest, u"nobody" + FromUtf8(std::to_string(i)), u"x"), kNoSuchAccount)
        << i;
  }
  EXPECT_EQ(LoginState(guest, u"nobody6", u"x"), kBusy);
  EXPECT_EQ(Decode(guest.Exchange(Register(u"carol", u"secret"))).replyState, kRegistrationBusy);
  EXPECT_EQ(LoginState(player, u"alice", u"secret"), kAccepted);
  EXPECT_EQ(RegisterState(player, u"dave"), kRegistered);
  // One token back every 10 s.
  clock.Advance(std::chrono::seconds(10));
  EXPECT_EQ(LoginState(guest, u"nobody7", u"x"), kNoSuchAccount);
  EXPECT_EQ(LoginState(guest, u"nobody8", u"x"), kBusy);

  // Requests that cost no hash pass no brake: an empty password is still told as such.
  EXPECT_EQ(LoginState(guest, u"alice", u""), 6);
  // The host's log names the braked address.
  const auto lines = server.LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("127.0.0.2:", 0) == 0 && l.find("result=3") != std::string::npos &&
           l.find("guessing brake") != std::string::npos;
  }));
  EXPECT_EQ(Query("SELECT id FROM accounts").size(), 2u) << "carol was never made";
}

TEST_P(AccountStoreSuite, RegistrationsPerAddressAndHourAreCappedAndTakenIdsDoNotCount) {
  MovableClock clock;
  HarnessOptions options = Options();
  options.exemptLoopback = false;
  options.clock = clock.Function();
  options.brake.registrationsPerHour = 2;
  options.brake.burst = 100;
  RunningServer server(options);
  TestClient player(kPlayer, server.Port());
  TestClient guest(kPlayer, server.Port(), kGuest);
  ASSERT_TRUE(player.Connected() && guest.Connected());

  EXPECT_EQ(RegisterState(guest, u"g1"), kRegistered);
  EXPECT_EQ(RegisterState(guest, u"g1"), kIdTaken);
  EXPECT_EQ(RegisterState(guest, u"g2"), kRegistered);
  EXPECT_EQ(RegisterState(guest, u"g3"), kRegistrationBusy);
  EXPECT_EQ(RegisterState(player, u"g3"), kRegistered) << "another address has its own share";
  clock.Advance(std::chrono::minutes(59));
  EXPECT_EQ(RegisterState(guest, u"g4"), kRegistrationBusy);
  clock.Advance(std::chrono::minutes(1));
  EXPECT_EQ(RegisterState(guest, u"g4"), kRegistered);
  // Logging in is not registering: the capped address still logs in.
  EXPECT_EQ(LoginState(guest, u"g1", u"secret"), kAccepted);
  EXPECT_EQ(Query("SELECT id FROM accounts").size(), 4u);
}

// A store that tells whether the handler tried to create an account: a registration is hashed
// right before its Create, so no Create means no hash.
class CreateWatchingStore : public srv::AccountStore {
 public:
  explicit CreateWatchingStore(srv::AccountStore& inner) : inner_(inner) {}
  std::optional<std::int32_t> Create(const srv::NewAccount& account) override {
    ++creates;
    return inner_.Create(account);
  }
  std::optional<srv::StoredAccount> Find(const std::string& id) override { return inner_.Find(id); }
  bool SetPassword(const std::string& id, const srv::StoredPassword& p) override {
    return inner_.SetPassword(id, p);
  }
  bool UpgradePassword(std::int32_t n, const std::vector<std::uint8_t>& old,
                       const srv::StoredPassword& p) override {
    return inner_.UpgradePassword(n, old, p);
  }
  bool RecordLogin(std::int32_t n, const std::string& token) override {
    return inner_.RecordLogin(n, token);
  }
  std::vector<srv::AccountSummary> List() override { return inner_.List(); }
  bool SetDisabled(const std::string& id, const std::optional<std::string>& reason) override {
    return inner_.SetDisabled(id, reason);
  }
  int creates = 0;

 private:
  srv::AccountStore& inner_;
};

TEST_P(AccountStoreSuite, ATakenIdIsRefusedBeforeAnyHash) {
  auto inner = srv::OpenAccountStore(location_);
  CreateWatchingStore store(*inner);
  srv::HandlerConfig config;
  config.hashCost = srv::kTestHashCost;
  srv::RequestHandler handler(config, store);
  srv::RegistrationRequest request;
  request.id = "alice";
  request.digest = srv::LauncherDigestOf("secret");
  request.nickname = "Alice";
  ASSERT_EQ(handler.Handle(request).resultCode, 0);
  ASSERT_EQ(store.creates, 1);
  for (const char* password : {"secret", "other"}) {
    request.digest = srv::LauncherDigestOf(password);
    EXPECT_EQ(handler.Handle(request).resultCode, 1) << password;
  }
  EXPECT_EQ(store.creates, 1) << "a taken ID was hashed and offered to the database";
  // A new ID still goes all the way.
  request.id = "bob";
  EXPECT_EQ(handler.Handle(request).resultCode, 0);
  EXPECT_EQ(store.creates, 2);
}

}  // namespace
}  // namespace launcher::testing
