// The host's commands on both back ends, run as the program against the database a serving
// server uses: a disabled account's login gets code 6 with the host's reason until it is
// enabled, a reset or added account's password is hashed as a registration's, and the listing
// shows every account without letting a nickname write to the host's terminal.
#include <algorithm>

#include "account/wire_text.h"
#include "base/utf.h"
#include "lang/text_ids.h"
#include "password_hash.h"
#include "tools/account_store_suite.h"
#include "tools/launcher_exchange.h"
#include "tools/program_run.h"

namespace launcher::testing {
namespace {

namespace srv = account_server;
namespace tid = text_id;

// The program's admin command on a suite's database.
CommandRun Admin(const std::filesystem::path& dir, const std::string& location,
                 std::vector<std::string> args, const std::string& input = {}) {
  // The admin subcommand, the database location and --test-hash-cost are prepended to the caller's
  // arguments, so each call names only an action. `input` is what the command reads on standard
  // input.
  args.insert(args.begin(), {"admin", "--db", location, "--test-hash-cost"});
  return RunServerCommand(dir, args, input);
}

// Whether account number 1 still holds a session token for the game server.
std::string TokenOfFirst(const Rows& rows) {
  // Returns the single field of a one-row, one-column result, and "no row" otherwise. A missing
  // account or an unexpected result shape then fails the comparison instead of indexing out of
  // range.
  return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "no row";
}
// The CASE reduces the token to 'none' or 'set', so the test checks only whether account 1 holds
// one and never compares the token itself.
constexpr const char* kTokenOfFirst =
    "SELECT CASE WHEN session_token IS NULL THEN 'none' ELSE 'set' END FROM accounts"
    " WHERE number = 1";

TEST_P(AccountStoreSuite, ADisabledAccountHearsTheHostsReasonUntilEnabled) {
  const auto admin = [&](std::vector<std::string> args, const std::string& input = {}) {
    return Admin(dir_.Path(), location_, std::move(args), input);
  };
  RunningServer server(Options());
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);
  ASSERT_EQ(Decode(client.Exchange(Register(u"bob", u"secret"))).replyState, 1);
  ASSERT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  // Alice has just logged in, so she holds a token; this is needed for the disable below to show
  // that it clears it.
  ASSERT_EQ(TokenOfFirst(Query(kTokenOfFirst)), "set");

  // Reason words are joined with single spaces and end with a full stop if they lack one:
  // {"Cheating", "in", "the", "final"} shows as "Cheating in the final.". The Chinese reason
  // already ends in 。, so only its outer spaces go.
  struct Case {
    const char* name;
    std::vector<std::string> reason;  // as typed after the ID
    Text shown;                       // the launcher's {1}
  } cases[] = {
      {"words without a full stop", {"Cheating", "in", "the", "final"},
       u"Cheating in the final."},
      {"a reason starting with a dash, after --", {"--", "-5 points: ask the host!"},
       u"-5 points: ask the host!"},
      {"a Chinese sentence, kept as written", {"  决赛作弊。 "}, u"决赛作弊。"},
  };
  // Alice is never enabled between cases, so every case after the first disables an account that
  // is already disabled, and its new reason must replace the old one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"disable", "alice"};
    args.insert(args.end(), c.reason.begin(), c.reason.end());
    const CommandRun disable = admin(args);
    ASSERT_EQ(disable.code, 0) << disable.err;
    // Disabling must clear the session token, or the last login would still be honoured.
    EXPECT_EQ(TokenOfFirst(Query(kTokenOfFirst)), "none")
        << "the game server would still accept the last login";
    // The right and a wrong password hear the same: a disabled account tells a guesser nothing.
    for (const Text password : {u"secret", u"guess"}) {
      const ReplyOutcome o = Decode(client.Exchange(Login(u"alice", password)));
      EXPECT_EQ(o.replyState, 7);
      EXPECT_EQ(TextIdOf(o), tid::kAccountSuspended);
      ASSERT_TRUE(o.message);
      EXPECT_EQ(o.message->args, std::vector<Text>{c.shown});
    }
    // Disabling alice must not affect bob's login.
    EXPECT_EQ(Decode(client.Exchange(Login(u"bob", u"secret"))).replyState, 1);
  }
  const CommandRun list = admin({"list"});
  EXPECT_EQ(list.code, 0);
  // In the listing, alice's row ends with her nickname and is followed by an indented reason line,
  // then bob's row. The reason shown is the last one set.
  EXPECT_NE(list.out.find("disabled  Nick\n        reason: 决赛作弊。\n2       bob"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("reason: 决赛作弊。"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("2 accounts, 1 disabled"), std::string::npos) << list.out;

  const CommandRun enable = admin({"enable", "alice"});
  EXPECT_EQ(enable.code, 0) << enable.err;
  EXPECT_NE(enable.out.find("account alice enabled"), std::string::npos) << enable.out;
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  // Enabling an account that is not disabled still exits with 0 and says so.
  const CommandRun again = admin({"enable", "alice"});
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.out.find("was not disabled"), std::string::npos) << again.out;

  // Each refusal exits with 1 and explains itself on standard error. The alice login after each
  // one proves that no refused command disabled her.
  struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } refusals[] = {
      {"no such account", {"disable", "carol", "Gone."}, "there is no account carol"},
      {"enable of no account", {"enable", "carol"}, "there is no account carol"},
      {"blank reason", {"disable", "alice", "  "}, "give the reason"},
      {"reason of two lines", {"disable", "alice", "one\ntwo"}, "one line"},
      {"reason too long for the launcher", {"disable", "alice", std::string(200, 'x')},
       "at most 200"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const CommandRun run = admin(r.args);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  }
  // No admin command in this test may have added an account.
  EXPECT_EQ(Query("SELECT id FROM accounts").size(), 2u);
}

TEST_P(AccountStoreSuite, AResetOrAddedPasswordIsHashedAsARegistrationAndReadFromInput) {
  const auto admin = [&](std::vector<std::string> args, const std::string& input = {}) {
    return Admin(dir_.Path(), location_, std::move(args), input);
  };
  RunningServer server(Options());
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret"))).replyState, 1);

  // The new password is read as a line from standard input. Logging in with it must succeed, the
  // old one must fail with 3, and the stored hash must match the launcher's digest of the new
  // password as a registration's would.
  const CommandRun reset = admin({"reset-password", "alice"}, "新密码1\n");
  ASSERT_EQ(reset.code, 0) << reset.err;
  EXPECT_NE(reset.out.find("password of account alice replaced"), std::string::npos);
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"新密码1"))).replyState, 1);
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 3);
  const auto stored = server.Store().Find("alice");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->password.scheme, srv::HashScheme::kArgon2id);
  EXPECT_TRUE(srv::DigestMatches(srv::LauncherDigestOf("新密码1"), stored->password));

  // After each refused reset, the login with 新密码1 proves the stored password was left as it was.
  struct Refusal {
    const char* name;
    std::string id, input;
    const char* says;
  } refusals[] = {
      {"no such account", "carol", "pw\n", "there is no account carol"},
      {"nothing on standard input", "alice", "", "no password on standard input"},
      {"an empty line", "alice", "\n", "1 to 16"},
      {"longer than the launcher sends", "alice", "12345678901234567\n", "1 to 16"},
      {"not UTF-8", "alice", "\xff\xfe\n", "not valid UTF-8"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const CommandRun run = admin({"reset-password", r.id}, r.input);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"新密码1"))).replyState, 1);
  }
  EXPECT_EQ(Query("SELECT id FROM accounts").size(), 1u) << "a refused reset created an account";

  // "add" makes a new account the same way, and never touches an existing one.
  const CommandRun added = admin({"add", "bob"}, "bobs pw\n");
  ASSERT_EQ(added.code, 0) << added.err;
  // Alice holds number 1, so the added account gets 2.
  EXPECT_NE(added.out.find("account bob created with number 2"), std::string::npos) << added.out;
  EXPECT_EQ(Decode(client.Exchange(Login(u"bob", u"bobs pw"))).replyState, 1);
  // Each refused add is checked against an ID the launcher could not send; afterwards alice's
  // password and the count of two accounts show that nothing was overwritten or added.
  struct AddRefusal {
    const char* name;
    std::string id;
    const char* says;
  } addRefusals[] = {
      {"an existing account", "alice", "account alice exists already"},
      {"an ID the launcher could not send", "a b", "the ID must be 1 to 16"},
      {"an ID too long", "abcdefghijklmnopq", "the ID must be 1 to 16"},
  };
  for (const AddRefusal& r : addRefusals) {
    SCOPED_TRACE(r.name);
    const CommandRun run = admin({"add", r.id}, "other\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"新密码1"))).replyState, 1);
  EXPECT_EQ(Query("SELECT id FROM accounts").size(), 2u);

  // A disabled account keeps its state through a reset, and the host is told.
  ASSERT_EQ(admin({"disable", "alice", "Ask the host."}).code, 0);
  // The reset line ends in "\r\n", and "third" alone logs in after enabling, so the carriage
  // return is not part of the password.
  const CommandRun disabled = admin({"reset-password", "alice"}, "third\r\n");
  EXPECT_EQ(disabled.code, 0);
  EXPECT_NE(disabled.out.find("stays disabled"), std::string::npos) << disabled.out;
  // The new password is accepted into storage, but the account still answers 7 until it is
  // enabled.
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"third"))).replyState, 7);
  ASSERT_EQ(admin({"enable", "alice"}).code, 0);
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"third"))).replyState, 1);
}

TEST_P(AccountStoreSuite, TheListShowsEveryAccountAndNoTerminalControl) {
  const auto admin = [&](std::vector<std::string> args, const std::string& input = {}) {
    return Admin(dir_.Path(), location_, std::move(args), input);
  };
  RunningServer server(Options());
  TestClient client("127.0.0.1", server.Port());
  ASSERT_EQ(Decode(client.Exchange(Register(u"alice", u"secret", u"小明"))).replyState, 1);
  ASSERT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  // A nickname stored with an escape sequence that would retitle or clear the host's terminal.
  const auto password = srv::HashDigest(srv::LauncherDigestOf("pw"), srv::kTestHashCost);
  // The account is created through the store directly, so this nickname reaches the database
  // without passing any registration checks.
  ASSERT_TRUE(server.Store().Create({"mallory", "\x1b]0;x\x07\x1b[2J", kGenderCodeMale, "",
                                     password}));

  const CommandRun list = admin({"list"});
  ASSERT_EQ(list.code, 0) << list.err;
  std::vector<std::string> lines;
  // Only text ending in '\n' becomes a line. Four lines therefore require a header, two rows and a
  // summary, each with its own newline.
  for (std::size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos;
       at = end + 1) {
    lines.push_back(list.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << list.out;
  EXPECT_EQ(lines[0].rfind("NUMBER", 0), 0u);
  EXPECT_EQ(lines[1].rfind("1       alice ", 0), 0u) << lines[1];
  // Alice has logged in, so her row must not show "never", while mallory's must.
  EXPECT_EQ(lines[1].find("never"), std::string::npos) << "alice has logged in: " << lines[1];
  EXPECT_NE(lines[1].find("enabled   小明"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("2       mallory ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("never"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("enabled   ?]0;x??[2J"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "2 accounts, 0 disabled");
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace launcher::testing
