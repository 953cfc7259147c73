// What every back end must do alike, through the real server and the launcher's own encoders
// and decoder: registration, duplicate IDs, login and its result codes, malformed input, the
// password hashes and what they never contain, unique session tokens, a failing database.
#include "tools/account_store_suite.h"

#include <algorithm>
#include <set>

#include "account/wire_text.h"
#include "base/utf.h"
#include "lang/text_ids.h"
#include "password_hash.h"
#include "tools/launcher_exchange.h"

namespace launcher::testing {
namespace {

namespace srv = account_server;
namespace tid = text_id;

// One client connection carries every exchange in this test, so each reply must decode to exactly
// one outcome with nothing left pending before the next request is sent.
TEST_P(AccountStoreSuite, RegistersLogsInAndAnswersWithTheLaunchersCodes) {
  RunningServer server(Options());
  TestClient client("127.0.0.1", server.Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  ASSERT_EQ(Decode(client.Exchange(Register(u"bob", u"other"))).replyState, 1);

  // Re-registering alice with password "x" must be refused with state 2. The first case in the
  // table below then proves the refusal also kept the original password "secret".
  const ReplyOutcome taken = Decode(client.Exchange(Register(u"alice", u"x")));
  EXPECT_EQ(taken.replyState, 2);
  EXPECT_EQ(TextIdOf(taken), tid::kRegisterIdTaken);

  const ReplyOutcome alice = Decode(client.Exchange(Login(u"alice", u"secret")));
  const ReplyOutcome bob = Decode(client.Exchange(Login(u"bob", u"other")));
  ASSERT_TRUE(alice.loginFields && bob.loginFields);
  // Each login must hand out a positive launch number and a 32-unit launch text. Both must differ
  // between alice and bob, so two sessions never share them.
  EXPECT_GT(alice.loginFields->launchNumber, 0);
  EXPECT_NE(alice.loginFields->launchNumber, bob.loginFields->launchNumber);
  EXPECT_EQ(alice.loginFields->gameServerAddress, u"10.0.0.2");
  EXPECT_EQ(alice.loginFields->launchText.size(), 32u);
  EXPECT_NE(alice.loginFields->launchText, bob.loginFields->launchText);

  // Each case is a failed login with the state and text ID the launcher must read. An empty
  // password is answered with state 6 and the incomplete-form text, not as a wrong password.
  struct Case {
    const char* name;
    Text id, password;
    std::int32_t state, textId;
  } cases[] = {
      {"refused duplicate kept the first password", u"alice", u"x", 3, tid::kLoginWrongPassword},
      {"unknown ID", u"carol", u"secret", 2, tid::kLoginNoSuchAccount},
      {"IDs are case-sensitive", u"Alice", u"secret", 2, tid::kLoginNoSuchAccount},
      {"wrong password", u"bob", u"secret", 3, tid::kLoginWrongPassword},
      {"empty password", u"bob", u"", 6, tid::kFormIncomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplyOutcome o = Decode(client.Exchange(Login(c.id, c.password)));
    EXPECT_EQ(o.replyState, c.state);
    EXPECT_EQ(TextIdOf(o), c.textId);
  }
  // The database is read directly, so a refused duplicate or a failed login that still wrote a row
  // would show up as a third ID.
  EXPECT_EQ(Query("SELECT id FROM accounts").size(), 2u);
}

TEST_P(AccountStoreSuite, MalformedInputClosesOnlyItsConnection) {
  RunningServer server(Options());
  TestClient setup("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(setup.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  const Bytes login = Login(u"alice", u"secret");
  // The last 64 bytes of the login request are taken as the launcher's hex digest. Lowering them
  // changes only letter case and keeps every length intact, so the server must reject the digest
  // itself rather than fold its case.
  Bytes lowerDigest = login;
  for (std::size_t i = lowerDigest.size() - 64; i < lowerDigest.size(); ++i) {
    lowerDigest[i] = static_cast<std::uint8_t>(::tolower(lowerDigest[i]));
  }
  // endStream is set only for the truncated body. Its half-close lets the server see the stream
  // end ten bytes short, instead of waiting for bytes that never come.
  struct Case {
    const char* name;
    Bytes bytes;
    bool endStream;
  } cases[] = {
      {"bad marker", Bytes{0xFE, 0x01, 0x00, 0x00}, false},
      {"truncated body", Bytes(login.begin(), login.end() - 10), true},
      {"lower-case digest", lowerDigest, false},
      {"registration without password", Register(u"carol", u""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bystander connected before each bad client must still log in afterwards. This shows the
    // server dropped only the offending connection and kept serving the others.
    TestClient bystander("127.0.0.1", server.Port());
    TestClient bad("127.0.0.1", server.Port());
    bad.Send(c.bytes);
    if (c.endStream) bad.ShutdownSend();
    EXPECT_TRUE(bad.ClosedWithoutReply());
    EXPECT_EQ(Decode(bystander.Exchange(login)).replyState, 1);
  }
  // Only the setup's alice may exist, so the password-less registration of carol must have been
  // dropped before reaching the store.
  EXPECT_EQ(Query("SELECT id FROM accounts").size(), 1u) << "a malformed registration was stored";
}

TEST_P(AccountStoreSuite, StoresArgon2idWithItsCostAndNeverTheLaunchersDigest) {
  // A cost different from the default test cost, so the stored memory and iteration figures show
  // that the configured cost was applied.
  const srv::HashCost cost{64, 2};
  RunningServer server(Options(cost));
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  ASSERT_EQ(Decode(client.Exchange(Register(u"bob", u"secret"))).replyState, 1);
  ASSERT_EQ(Decode(client.Exchange(Login(u"bob", u"secret"))).replyState, 1);

  const auto alice = server.Store().Find("alice");
  const auto bob = server.Store().Find("bob");
  ASSERT_TRUE(alice && bob);
  EXPECT_EQ(alice->password.scheme, srv::HashScheme::kArgon2id);
  EXPECT_EQ(alice->password.memoryKib, cost.memoryKib);
  EXPECT_EQ(alice->password.iterations, static_cast<int>(cost.passes));
  EXPECT_EQ(alice->password.salt.size(), srv::kSaltSize);
  // The same password under two accounts: different salts, different hashes.
  EXPECT_NE(alice->password.salt, bob->password.salt);
  EXPECT_NE(alice->password.hash, bob->password.hash);

  // The launcher's digest of "secret" is built in three spellings: as sent, in lower case, and as
  // 32 raw bytes parsed from hex pairs (the pair "a3" gives byte 0xA3). None may appear inside any
  // stored field.
  const std::string digest = ToUtf8(PasswordDigest(u"secret"));
  ASSERT_EQ(digest.size(), 64u);
  std::string lower = digest;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  std::string raw;
  for (std::size_t i = 0; i < 64; i += 2) {
    raw.push_back(static_cast<char>(std::stoi(digest.substr(i, 2), nullptr, 16)));
  }
  // Selecting every column means a field added later is searched too.
  const Rows rows = Query("SELECT * FROM accounts");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    for (const std::string& v : row) {
      EXPECT_EQ(v.find(digest), std::string::npos);
      EXPECT_EQ(v.find(lower), std::string::npos);
      EXPECT_EQ(v.find(raw), std::string::npos);
    }
  }
}

// Rows of an older server (PBKDF2) and rows below today's cost verify, and the first successful
// login rewrites them at the configured cost; a failed login or a password changed meanwhile
// leaves them as they are.
TEST_P(AccountStoreSuite, OlderHashesVerifyAndAreRewrittenAtTheirNextLogin) {
  const srv::HashCost cost{64, 2};
  RunningServer server(Options(cost));
  srv::AccountStore& store = server.Store();
  const std::string digest = srv::LauncherDigestOf("secret");
  struct Row {
    const char* id;
    srv::StoredPassword password;
  } rows[] = {
      {"pbkdf2", srv::HashDigestPbkdf2(digest)},
      {"cheaper", srv::HashDigest(digest, srv::kTestHashCost)},
      {"fewerpasses", srv::HashDigest(digest, {64, 1})},
  };
  for (const Row& r : rows) {
    // These rows are written through the store directly, so their old schemes and costs reach the
    // database without the server rehashing them first.
    ASSERT_TRUE(store.Create({r.id, "Nick", kGenderCodeMale, "", r.password}));
  }
  TestClient client("127.0.0.1", server.Port());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const Text id = FromUtf8(r.id);
    // A wrong password must answer 3 and leave the old hash byte for byte.
    EXPECT_EQ(Decode(client.Exchange(Login(id, u"wrong"))).replyState, 3);
    EXPECT_EQ(store.Find(r.id)->password.hash, r.password.hash) << "rewritten without a match";

    // The first correct login must leave an Argon2id hash at the configured cost that still
    // matches "secret" and not "wrong". The second correct login must leave that hash untouched.
    EXPECT_EQ(Decode(client.Exchange(Login(id, u"secret"))).replyState, 1);
    const auto after = store.Find(r.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->password.scheme, srv::HashScheme::kArgon2id);
    EXPECT_EQ(after->password.memoryKib, cost.memoryKib);
    EXPECT_EQ(after->password.iterations, static_cast<int>(cost.passes));
    EXPECT_TRUE(srv::DigestMatches(digest, after->password));
    EXPECT_FALSE(srv::DigestMatches(srv::LauncherDigestOf("wrong"), after->password));
    EXPECT_EQ(Decode(client.Exchange(Login(id, u"secret"))).replyState, 1);
    EXPECT_EQ(store.Find(r.id)->password.hash, after->password.hash) << "rewritten twice";
  }
  // Exactly three rewrite lines are expected: one per row, none for the repeated logins or the
  // failed ones.
  const auto lines = server.LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("password hash rewritten as Argon2id") !=
                                   std::string::npos;
                          }),
            3);

  // A rewrite computed from a hash that has changed since must not win.
  const auto before = store.Find("pbkdf2");
  ASSERT_TRUE(before);
  // SetPassword replaces the hash after `before` was read. UpgradePassword is given that earlier
  // hash as the expected current one, so it must return false and keep the newer password.
  const srv::StoredPassword changed = srv::HashDigest(srv::LauncherDigestOf("new"), cost);
  ASSERT_TRUE(store.SetPassword("pbkdf2", changed));
  EXPECT_FALSE(store.UpgradePassword(before->number, before->password.hash,
                                     srv::HashDigest(digest, cost)));
  EXPECT_EQ(store.Find("pbkdf2")->password.hash, changed.hash);
  // SetPassword returns false for an ID with no account.
  EXPECT_FALSE(store.SetPassword("nobody", changed));
}

// A duplicate ID in Create returns no number. Recording the same token twice for one account
// succeeds, but that token is refused for any other account.
TEST_P(AccountStoreSuite, ASessionTokenHasOneHolder) {
  RunningServer server(Options());
  srv::AccountStore& store = server.Store();
  const auto password = srv::HashDigest(srv::LauncherDigestOf("pw"), srv::kTestHashCost);
  const auto a = store.Create({"a", "A", kGenderCodeMale, "", password});
  const auto b = store.Create({"b", "B", kGenderCodeMale, "", password});
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(store.Create({"a", "A2", kGenderCodeMale, "", password}));
  const std::string token = srv::NewSessionToken();
  EXPECT_TRUE(store.RecordLogin(*a, token));
  EXPECT_TRUE(store.RecordLogin(*a, token));
  EXPECT_FALSE(store.RecordLogin(*b, token));
  EXPECT_TRUE(store.RecordLogin(*b, srv::NewSessionToken()));
}

TEST_P(AccountStoreSuite, DatabaseFailureAnswersServerBusy) {
  RunningServer server(Options());
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  // With the table gone every store call fails, so the server must answer a login with state 4 and
  // a registration with state 5, both with the busy text.
  Query("DROP TABLE accounts");
  ExpectServerBusy(client, u"alice", u"bob");
}

}  // namespace
}  // namespace launcher::testing
